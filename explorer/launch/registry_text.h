// Registry-editor text in and out of the current registry, for the
// programs that host the module (consolux's reset and registry commands,
// the tests' machines): the hive of KRU_REGISTRY natively, the real registry
// on Windows.
#pragma once

#include <string>

namespace kru::launch {

// Stores registry-editor text (REGEDIT4 or version 5; "[-key]" and
// "name"=- lines delete) into the current registry: the hive of KRU_REGISTRY
// natively, the real registry on Windows. False with a message in error when
// the text does not parse or a call fails; what came before the failure
// stays stored.
bool ImportRegistryText(const std::string& text, std::string& error);
bool ImportRegistryFile(const std::string& path, std::string& error);

// The canonical REGEDIT4 text of the subtree at rootAndPath (e.g.
// "HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick"): keys and values sorted without
// regard to case (Windows enumerates values in creation order, Wine by
// name), names as stored. A missing key gives the header alone; a key that
// is there and cannot be read whole (a damaged hive: ERROR_BADDB, a failing
// call) throws std::runtime_error rather than give part of it, or, for a
// reader that goes on with what it can see, is left out. The same registry
// gives the same text on both targets.
enum class UnreadableKey { kThrow, kLeaveOut };
std::string ExportRegistry(const std::string& rootAndPath, UnreadableKey mode = UnreadableKey::kThrow);

// True when the registry calls of this process keep their keys in the hive
// file that KRU_REGISTRY names (native); false when they reach the system's
// registry, which every process of the machine shares (Windows, Wine).
bool RegistryIsHiveFile();

// Whether the key path is rootAndPath or lies below it (names compared as
// the registry compares them).
bool IsInSubtree(const std::string& path, const std::string& rootAndPath);

// Deletes the key at rootAndPath with all its subkeys; a missing key is no
// failure. Returns a Win32 error code.
long DeleteRegistryTree(const std::string& rootAndPath);

}  // namespace kru::launch
