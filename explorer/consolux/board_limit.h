// How many boards the module enters in one refresh.
#pragma once

#include <cstdint>

namespace kru::consolux {

// The module enters at most this many boards in one refresh; with more
// installed it enters the first ones and leaves the registry map unpruned.
constexpr uint32_t kModuleBoardLimit = 50;

}  // namespace kru::consolux
