// The test program's own SysFreeString: the module code linked into it calls
// this one, which notes the text and hands it on to libkruole's.
#include <dlfcn.h>

#include <mutex>
#include <set>

#include "tests/hostdb/bstr_log.h"

namespace {
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
std::set<BSTR>& FreedTexts() {
    static std::set<BSTR> texts;
    return texts;
}
}  // namespace

extern "C" void SysFreeString(BSTR text) {
    using Free = void (*)(BSTR);
    static const Free real = reinterpret_cast<Free>(dlsym(RTLD_NEXT, "SysFreeString"));
    if (text != nullptr) {
        std::lock_guard<std::mutex> hold(Lock());
        FreedTexts().insert(text);
    }
    real(text);
}

namespace kru::test::bstr_log {
bool Tracked() { return true; }
void Clear() {
    std::lock_guard<std::mutex> hold(Lock());
    FreedTexts().clear();
}
bool Freed(BSTR text) {
    std::lock_guard<std::mutex> hold(Lock());
    return FreedTexts().count(text) != 0;
}
}  // namespace kru::test::bstr_log
