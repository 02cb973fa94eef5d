// The registry tree behind the native registry calls, and where it lives:
// the hive file named by KRU_REGISTRY, or a tree in memory for the process
// when the variable is unset.
//
// Every call runs under one process-wide mutex (HiveAccess). Reads use the
// parsed tree cached since the file last changed (inode, size, times); a
// change is applied under an exclusive flock on "<hive>.lock" held across
// re-read, change and write, and written as a new file renamed over the
// hive, so two processes writing one hive lose nothing. A hive that does
// not parse yields ERROR_BADDB and is never written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/wintypes.h"
#include "platform/reg_text.h"

namespace kru::registry {

enum Root : int { kLocalMachine = 0, kCurrentUser = 1, kRootCount = 2 };

struct HiveKey {
    std::string name;  // as first written
    std::vector<regtext::Value> values;  // in insertion order
    std::vector<std::unique_ptr<HiveKey>> children;  // in insertion order

    HiveKey* FindChild(const std::string& childName) const;
    // Index into values, or -1.
    long FindValue(const std::string& valueName) const;
};

struct HiveTree {
    HiveKey roots[kRootCount];
    // The form the hive was read in and what it held that narrow names and
    // data cannot, so that it is written back in that form with them.
    regtext::Form form = regtext::Form::kRegedit4;
    regtext::Originals originals;
};

// One place a tree lives. generation changes whenever nodes of the tree may
// have been freed (a reload, a deleted key), so handles may cache nodes.
struct HiveStore {
    HiveTree tree;
    uint64_t generation = 1;
};

// Finds the store for this call (reading the hive file again if it
// changed). On success *store is valid until the mutex is released.
// Callers hold HiveMutex().
LONG AcquireForRead(HiveStore** store);

// Runs change on the current store under the hive's file lock and writes the
// hive when change sets modified. change returns a Win32 code; on failure
// nothing is written. A change that frees nodes bumps store.generation.
// Callers hold HiveMutex().
LONG ApplyChange(const std::function<LONG(HiveStore& store, bool& modified)>& change);

std::mutex& HiveMutex();

// Conversions between the tree and registry-editor text.
bool TreeFromDocument(const regtext::Document& document, HiveTree& tree, std::string& error);
regtext::Document DocumentFromTree(const HiveTree& tree);

const char* RootName(int root);

}  // namespace kru::registry
