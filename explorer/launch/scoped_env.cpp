/*
 * Saves a variable's value before its first change and puts the saved values back, last saved
 * first, at destruction.
 */
#include "explorer/launch/scoped_env.h"

#include <stdexcept>

#include "platform/environment.h"

namespace kru::launch {

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) { Set(name, value); }

ScopedEnv::~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) kru::platform::SetEnv(it->first.c_str(), it->second);
}

void ScopedEnv::Set(const char* name, const std::optional<std::string>& value) {
    Keep(name);
    if (!kru::platform::SetEnv(name, value)) throw std::runtime_error(std::string("cannot set ") + name);
}

void ScopedEnv::Keep(const char* name) {
    // The first saved value stands: a second Set of the same name must not record the value this
    // owner itself set.
    for (const auto& saved : saved_) {
        if (saved.first == name) return;
    }
    saved_.emplace_back(name, kru::platform::GetEnv(name));
}

}  // namespace kru::launch
