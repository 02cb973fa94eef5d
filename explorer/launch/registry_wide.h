// Keys of a registry-editor document in and out of the system's registry
// through its wide (UTF-16) calls, so that every character of a key path, a
// value name or string data survives, those code page 1252 lacks too (the
// document keeps them as its originals). For hosts whose registry is the
// system's (Windows, Wine), where a state folder's registry.reg is carried
// into the registry and back. Natively the hive file is the registry and
// nothing is carried: both throw std::logic_error there.
#pragma once

#include <string>

#include "explorer/launch/registry_text.h"
#include "platform/reg_text.h"

namespace kru::launch {

// Stores the keys of document that lie in the subtree at rootAndPath, with
// their values as given ("[-key]" and "name"=- entries delete). False with a
// message in error when a call fails; what came before stays stored.
bool StoreRegistryKeys(const kru::regtext::Document& document, const std::string& rootAndPath, std::string& error);

// Deletes the subtree at rootAndPath (a missing key is no error) through
// the wide calls, so that a key whose name code page 1252 cannot hold is
// found and deleted as well. A registry result code: ERROR_SUCCESS, or what
// the call that failed returned.
long DeleteRegistryKeys(const std::string& rootAndPath);

// Appends the subtree at rootAndPath to document as ExportRegistry orders
// it, names and string data narrow with their originals where the code page
// lacks a character. A missing key adds nothing. Throws std::runtime_error
// when a key that is there cannot be read whole.
void ReadRegistryKeys(const std::string& rootAndPath, kru::regtext::Document& document);

}  // namespace kru::launch
