#include "tests/support/mutex_holder.h"

#include <windows.h>

#include <thread>

namespace kru::test {

// A thread: a mutex is abandoned when its owning thread ends.
bool EndMutexHolderWithoutRelease(const char* name) {
    bool took = false;
    std::thread holder([&] {
        const HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
        took = mutex != nullptr && WaitForSingleObject(mutex, 5000) == WAIT_OBJECT_0;
        if (mutex != nullptr) CloseHandle(mutex);
    });
    holder.join();
    return took;
}

}  // namespace kru::test
