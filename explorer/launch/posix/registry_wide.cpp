// Natively the hive file is the registry: a state folder's registry.reg is
// used in place and never carried through the registry calls.
#include "explorer/launch/registry_wide.h"

#include <stdexcept>

namespace kru::launch {

bool StoreRegistryKeys(const kru::regtext::Document&, const std::string&, std::string&) {
    throw std::logic_error("the native registry is its hive file; nothing is stored through the wide calls");
}

long DeleteRegistryKeys(const std::string&) {
    throw std::logic_error("the native registry is its hive file; nothing is deleted through the wide calls");
}

void ReadRegistryKeys(const std::string&, kru::regtext::Document&) {
    throw std::logic_error("the native registry is its hive file; nothing is read through the wide calls");
}

}  // namespace kru::launch
