#include "tests/support/mutex_holder.h"

#include <thread>

#include "platform/winapi.h"

namespace kru::test {

// A thread: a mutex is abandoned when its owning thread ends.
bool EndMutexHolderWithoutRelease(const char* name) {
    bool took = false;
    std::thread holder([&] {
        const UniqueKernelHandle mutex(CreateMutexA(nullptr, /*initialOwner=*/FALSE, name));
        took = mutex && WaitForSingleObject(mutex.get(), 5000) == WAIT_OBJECT_0;
    });
    holder.join();
    return took;
}

}  // namespace kru::test
