// A fresh registry root for one test, and registry-editor text in and out
// of the current registry, on both targets.
//
// native: a new hive file in a fresh temporary folder, named by
// KRU_REGISTRY for the owner's lifetime (the old value comes back at
// destruction). Windows (Wine): the real registry; the only keys the module
// uses, HKEY_LOCAL_MACHINE\SOFTWARE\Harnwick and
// HKEY_CURRENT_USER\Software\Harnwick, are deleted at construction and at
// destruction. One ScratchRegistry at a time per process.
//
// The constructor throws std::runtime_error when the seed does not parse or
// cannot be stored.
#pragma once

#include <memory>
#include <optional>
#include <string>

class ScratchFolder;

class ScratchRegistry {
public:
    // seed: registry-editor text (REGEDIT4) stored into the fresh root.
    explicit ScratchRegistry(const std::string& seed = std::string());
    ~ScratchRegistry();
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // The canonical REGEDIT4 text of the subtree at rootAndPath (e.g.
    // "HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick"): keys and values sorted
    // without regard to case (Windows enumerates values in creation order,
    // Wine by name), names as stored. A missing key
    // gives the header alone. The same registry gives the same text on both
    // targets.
    std::string Export(const std::string& rootAndPath) const;

    // native: the hive file's path; Windows: empty.
    std::string HivePath() const;

private:
    std::unique_ptr<ScratchFolder> folder_;
    std::optional<std::string> previousHive_;
};

// Stores registry-editor text (REGEDIT4 or version 5; "[-key]" and
// "name"=- lines delete) into the current registry: the hive of KRU_REGISTRY
// natively, the real registry on Windows. False with a message in error when
// the text does not parse or a call fails; what came before the failure
// stays stored.
bool KruImportRegistryText(const std::string& text, std::string& error);
bool KruImportRegistryFile(const std::string& path, std::string& error);

// The canonical text of one subtree, as ScratchRegistry::Export gives it.
std::string KruExportRegistry(const std::string& rootAndPath);

// True when the registry calls of this process keep their keys in the hive
// file that KRU_REGISTRY names (native); false when they reach the system's
// registry, which every process of the machine shares (Windows, Wine).
bool KruRegistryIsHiveFile();

// Deletes the key at rootAndPath with all its subkeys; a missing key is no
// failure. Returns a Win32 error code.
long KruDeleteRegistryTree(const std::string& rootAndPath);
