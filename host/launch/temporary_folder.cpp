#include "host/launch/temporary_folder.h"

#include "platform/paths.h"

std::string TemporaryFolder::File(const std::string& name) const { return path_ + KruPathSeparator() + name; }
