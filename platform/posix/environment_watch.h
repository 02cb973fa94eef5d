// Environment variables read once and read again only when they may have
// changed, for calls made many thousand times a refresh.
//
// The C library keeps the environment as an array of "NAME=value" entries
// and every setenv, unsetenv or putenv stores a new entry pointer, appends
// at the end or moves the later entries down. So a variable that was found
// is unchanged while the same array holds the same entry at the same place,
// and one that was absent is still absent while the array holds the same
// last entry and nothing after it: two comparisons, no search of names.
// (Not seen: writing into a string already handed to putenv, and a clearenv
// whose next environment array happens to take the old one's address.)
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kru::posix {

// One variable. Callers serialise their own calls of Get.
class WatchedVariable {
public:
    // constexpr, so that one at namespace scope is made before any call.
    constexpr explicit WatchedVariable(const char* name) : name_(name) {}
    const std::optional<std::string>& Get();
    // How many times Get looked the variable up again: while it stays the
    // same, so does the value, and a caller need not compare it.
    size_t looks() const { return looks_; }

private:
    bool Unchanged(char** entries) const;
    void Look(char** entries);

    const char* name_;
    bool looked_ = false;
    char** array_ = nullptr;       // the environment array last looked at
    size_t count_ = 0;             // its entries then
    const char* last_ = nullptr;   // its last entry then
    size_t index_ = 0;             // where the variable's entry was
    const char* entry_ = nullptr;  // that entry; null: absent
    std::optional<std::string> value_;
    size_t looks_ = 0;
};

}  // namespace kru::posix
