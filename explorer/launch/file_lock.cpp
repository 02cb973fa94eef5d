#include "explorer/launch/file_lock.h"

#include <stdexcept>

namespace kru::launch {

std::runtime_error FileLock::HeldPastTheBound(const std::string& path, std::chrono::milliseconds bound) {
    return std::runtime_error(path + ": held by another process; gave up after " + std::to_string(bound.count()) +
                              " ms");
}

}  // namespace kru::launch
