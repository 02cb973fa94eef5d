// ScopedEnv: environment variables changed for the owner's lifetime. Each
// variable it touched comes back, at destruction and in reverse order, to
// the value it had before the owner first touched it.
//
// For the tests and the benchmark machines, which point the stand-ins'
// variables (PIXO_BOARDS, PIXO_DATA_DIR, KRU_REGISTRY, KRU_WINDIR,
// KRU_DEBUG_LOG, ...) at a machine of their own.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kru::launch {

class ScopedEnv {
public:
    ScopedEnv() = default;
    // One variable set (or, with nullopt, removed) at once.
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Sets or, with nullopt, removes the variable; throws std::runtime_error
    // when that fails.
    void Set(const char* name, const std::optional<std::string>& value);
    // Remembers the variable's value without changing it, so that whatever
    // else changes it while the owner lives is undone too.
    void Keep(const char* name);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace kru::launch
