// A fresh registry root for one test, on both targets.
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
#include <string>

#include "explorer/launch/registry_text.h"
#include "explorer/launch/scoped_env.h"

namespace kru::test {

class ScratchFolder;

class ScratchRegistry {
public:
    // seed: registry-editor text (REGEDIT4) stored into the fresh root.
    explicit ScratchRegistry(const std::string& seed = std::string());
    ~ScratchRegistry();
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    // The canonical text of the subtree at rootAndPath, as
    // kru::launch::ExportRegistry gives it.
    std::string Export(const std::string& rootAndPath) const;

    // native: the hive file's path; Windows: empty.
    std::string HivePath() const;

private:
    std::unique_ptr<ScratchFolder> folder_;  // native: holds the hive
    kru::launch::ScopedEnv environment_;     // native: KRU_REGISTRY names the hive
};

}  // namespace kru::test
