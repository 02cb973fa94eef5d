// `consolux registry --json`: the registry keys consolux prints, as the JSON
// document "consolux-registry" version 1 (docs/json.md): each key with its
// values, each value with its type and its data typed (a string, a number,
// a list of strings or of bytes).
#pragma once

#include <string>

namespace kru::consolux {

// registryText: a registry-editor document as RegistryDocument prints it.
// Throws std::runtime_error when it does not parse.
std::string FormatRegistryJson(const std::string& registryText);

}  // namespace kru::consolux
