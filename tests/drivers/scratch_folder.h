// A fresh folder per test, removed with everything in it when the test ends,
// and environment variables set for one test and restored after it.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "platform/environment.h"

// Gives a test a private directory under the system's temp path and lets it change environment
// variables for a while, both undone by destructors. ScratchFolder draws random names until one is
// new, then resolves the file names it is given against that directory. ScopedEnv reads the old
// value of a variable before setting its own, so several on one name must end in reverse order, as
// locals do.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("kru-drivers-" + std::to_string(random()));
            // False means a folder of that name exists already, so another number is drawn; other
            // failures throw and end the loop.
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder as the platform's own calls take it.
    std::string path() const { return path_.string(); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    void Write(const std::string& name, const std::string& contents) const {
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out << contents;
    }
    std::optional<std::string> Read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path path_;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name), old_(KruGetEnv(name)) {
        KruSetEnv(name, value);
    }
    ~ScopedEnv() { KruSetEnv(name_, old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Kept as a bare pointer, so the name must outlive this object; a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};
