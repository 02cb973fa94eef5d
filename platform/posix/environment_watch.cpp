/*
 * Keeps one environment variable's value between calls. Get asks Unchanged whether the marks of
 * the last Look still hold, and only a mismatch scans the array again and copies the value.
 */
#include "platform/posix/environment_watch.h"

#include <unistd.h>

#include <cstring>

namespace kru::posix {

bool WatchedVariable::Unchanged(char** entries) const {
    // The same array never shrinks, so the places read were read before.
    if (!looked_ || entries != array_ || entries == nullptr) return false;
    if (entry_ != nullptr) return entries[index_] == entry_;
    // Absent last time: an append would fill the old end, and a removal moves the end down. With
    // no entries there is no last one to compare.
    return entries[count_] == nullptr && (count_ == 0 || entries[count_ - 1] == last_);
}

void WatchedVariable::Look(char** entries) {
    looked_ = false;  // until the value is stored
    const size_t length = std::strlen(name_);
    array_ = entries;
    count_ = 0;
    entry_ = nullptr;
    if (entries != nullptr) {
        for (; entries[count_] != nullptr; ++count_) {
            const char* entry = entries[count_];
            // The first match wins, and the '=' keeps "DIR" from matching "DIRS=x".
            if (entry_ == nullptr && std::strncmp(entry, name_, length) == 0 && entry[length] == '=') {
                entry_ = entry;
                index_ = count_;
            }
        }
    }
    last_ = count_ == 0 ? nullptr : entries[count_ - 1];
    value_ = entry_ == nullptr ? std::nullopt : std::optional<std::string>(entry_ + length + 1);
    looked_ = true;
    ++looks_;
}

const std::optional<std::string>& WatchedVariable::Get() {
    char** entries = environ;
    if (!Unchanged(entries)) Look(entries);
    return value_;
}

}  // namespace kru::posix
