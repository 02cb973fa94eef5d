#include "platform/posix/environment_watch.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/environment.h"

namespace kru::posix {

uint64_t EnvironmentGeneration() {
    static std::mutex mutex;
    static std::vector<char*> seen;
    static uint64_t generation = 1;
    std::lock_guard<std::mutex> guard(mutex);
    char** entries = environ;
    size_t count = 0;
    if (entries != nullptr) {
        while (entries[count] != nullptr) ++count;
    }
    if (count != seen.size() || (count != 0 && std::memcmp(entries, seen.data(), count * sizeof(char*)) != 0)) {
        seen.assign(entries, entries + count);
        ++generation;
    }
    return generation;
}

const std::optional<std::string>& WatchedVariable::Get() {
    const uint64_t now = EnvironmentGeneration();
    if (now != generation_) {
        value_ = KruGetEnv(name_);
        generation_ = now;
    }
    return value_;
}

}  // namespace kru::posix
