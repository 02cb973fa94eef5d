// Environment variables read once and read again only when the process
// environment changes, for calls made many thousand times a refresh.
//
// A change is seen by comparing the environment's entry pointers with those
// of the last look: setting, replacing or removing a variable through
// setenv, unsetenv or putenv stores a different entry, so the comparison
// costs a walk over the entries and no search of names. (Writing into a
// string already handed to putenv is not seen.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kru::posix {

// A number that changes whenever the environment may have changed since
// the previous call. Thread-safe.
uint64_t EnvironmentGeneration();

// One variable, read again only when EnvironmentGeneration moved. Callers
// serialise their own calls of Get.
class WatchedVariable {
public:
    explicit WatchedVariable(const char* name) : name_(name) {}
    const std::optional<std::string>& Get();

private:
    const char* name_;
    uint64_t generation_ = 0;  // never a generation, so the first Get reads
    std::optional<std::string> value_;
};

}  // namespace kru::posix
