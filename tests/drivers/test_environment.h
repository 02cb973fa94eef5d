// What the driver tests share beside the scratch folder: environment
// variables set for one test and restored after it, and the names a folder
// holds (to see that a write by rename leaves nothing behind).
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/environment.h"
#include "platform/scratch_folder.h"

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name), old_(KruGetEnv(name)) {
        KruSetEnv(name, value);
    }
    ~ScopedEnv() { KruSetEnv(name_, old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

inline std::set<std::string> FileNames(const ScratchFolder& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}
