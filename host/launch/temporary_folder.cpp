/*
 * Joins names to the folder's path; nothing is created or checked.
 */
#include "host/launch/temporary_folder.h"

#include "platform/paths.h"

namespace kru::launch {

std::string TemporaryFolder::File(const std::string& name) const { return path_ + kru::platform::PathSeparator() + name; }

}  // namespace kru::launch
