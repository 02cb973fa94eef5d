// For tests of named mutexes: a holder that takes the named mutex and ends
// without releasing it, as a process that dies in the middle of its work.
// On Windows the holder is a thread (a mutex is abandoned when its owning
// thread ends); elsewhere a child process (the lock file's owner goes with
// its process). Returns once the holder has ended: true when it took the
// mutex. Windows drops a named mutex with its last handle, so a test that
// wants to see it abandoned keeps a handle of its own open meanwhile.
#pragma once

namespace kru::test {

bool EndMutexHolderWithoutRelease(const char* name);

}  // namespace kru::test
