#include "explorer/launch/shared_mutex.h"

#include "platform/winapi.h"

namespace kru::launch {

namespace {

// Everyone may wait on the mutex and release it (SYNCHRONIZE and
// MUTEX_MODIFY_STATE); no one but its maker may change its security.
const char kEveryUserMayWait[] = "D:(A;;0x00100001;;;WD)";
const DWORD kWaitAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

}  // namespace

UniqueKernelHandle OpenSharedMutex(const char* name) {
    if (HANDLE opened = OpenMutexA(kWaitAccess, FALSE, name)) return UniqueKernelHandle(opened);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kEveryUserMayWait, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return UniqueKernelHandle();
    }
    const UniqueLocalMemory owner(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    if (HANDLE made = CreateMutexA(&attributes, FALSE, name)) return UniqueKernelHandle(made);
    // Made by another process between the two calls.
    return UniqueKernelHandle(OpenMutexA(kWaitAccess, FALSE, name));
}

}  // namespace kru::launch
