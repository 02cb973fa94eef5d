// The registry tree behind the native registry calls, and where it lives:
// the hive file named by KRU_REGISTRY, or a tree in memory for the process
// when the variable is unset.
//
// Every call runs under one process-wide mutex (HiveMutex). Reads use the
// parsed tree cached since the files last changed. A change is applied under
// an exclusive flock on "<hive>.lock" held across re-read, change and write,
// so two processes writing one hive lose nothing, and it is stored as one
// short record appended to the log "<hive>.log" (registry-editor text, each
// record a key line, its values and a blank line), which another process
// sees at its next call and which survives the writer being killed. The log
// is synced to disk when a key is closed a second or more after the oldest
// change not yet synced, and when the process ends. When the log grows past the hive,
// the hive is rewritten from the tree (new file, sync, rename) and the log
// removed.
//
// The log belongs to one hive: the hive ends in a comment line
// "; log <token>" and the log begins with the same line, so a hive that
// another program replaced or rewrote is never read with a log that was not
// made for it; the first change after that appends a new token line to the
// hive (or, for a UTF-16 hive, rewrites it).
// A hive or a log that does not parse yields ERROR_BADDB and is never written.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/posix/wintypes.h"
#include "platform/reg_text.h"

namespace kru::registry {

enum Root : int { kLocalMachine = 0, kCurrentUser = 1, kRootCount = 2 };

// Hashing and comparing names as the registry compares them, without regard
// to case, so that a name is looked up without making a folded copy.
struct NameHash {
    size_t operator()(const std::string& name) const;
};
struct NameEqual {
    bool operator()(const std::string& a, const std::string& b) const {
        return a.size() == b.size() && (a == b || regtext::NamesEqual(a, b));
    }
};
template <class T>
using NameMap = std::unordered_map<std::string, T, NameHash, NameEqual>;

// The values of one key in insertion order, found by name without regard to
// case in constant time. An erased value leaves a gap that the next look by
// position closes, so erasing many values in a row costs one pass.
class HiveValues {
public:
    size_t size() const { return slots_.size() - erased_; }
    // The value at position index (< size()) in insertion order.
    const regtext::Value& at(size_t index) const;
    const regtext::Value* Find(const std::string& name) const;
    // Gives the named value this type and data, appending it when absent (a
    // new value keeps the case of name). False when it held them already.
    bool Set(std::string name, uint32_t type, std::vector<uint8_t> data);
    // False when there was no such value.
    bool Erase(const std::string& name);
    void Clear();
    // Room for count values more.
    void Reserve(size_t count);

private:
    void CloseGaps() const;

    // Erased slots are marked remove and closed up lazily.
    mutable std::vector<regtext::Value> slots_;
    mutable NameMap<size_t> index_;  // name -> slot
    mutable size_t erased_ = 0;
};

class HiveKey {
public:
    std::string name;  // as first written
    HiveValues values;

    // Subkeys in insertion order.
    const std::vector<std::unique_ptr<HiveKey>>& children() const { return children_; }
    HiveKey* FindChild(const std::string& childName) const;
    // A new subkey, appended; the name must not be taken.
    HiveKey* AddChild(const std::string& childName);
    void RemoveChild(const HiveKey* child);
    void Clear();

private:
    std::vector<std::unique_ptr<HiveKey>> children_;
    NameMap<HiveKey*> index_;  // name -> child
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

// Finds the store for this call (reading the hive and its log again if they
// changed). On success *store is valid until the mutex is released.
// Callers hold HiveMutex().
LONG AcquireForRead(HiveStore** store);

// What a change did, as registry-editor records: a key line (created with
// its parents, or "[-path]" deleted) with the values it set or ("name"=-)
// deleted. No record: nothing changed.
using ChangeRecords = std::vector<regtext::Key>;

// Runs change on the current store under the hive's file lock and stores
// the records it adds. change returns a Win32 code; on failure nothing is
// stored. A change that frees nodes bumps store.generation.
// Callers hold HiveMutex().
// A new record at the end of records, empty, made from the buffers of an
// earlier change's record where one is kept. Callers hold HiveMutex().
regtext::Key& AddRecord(ChangeRecords& records);

// The change is called through a plain function pointer and its context, so
// that a change capturing its caller's state costs no allocation.
using ChangeFunction = LONG (*)(void* context, HiveStore& store, ChangeRecords& records);
LONG ApplyChangeThrough(ChangeFunction change, void* context);
template <class Change>
LONG ApplyChange(Change&& change) {
    using Callable = std::remove_reference_t<Change>;
    return ApplyChangeThrough(
        [](void* context, HiveStore& store, ChangeRecords& records) -> LONG {
            return (*static_cast<Callable*>(context))(store, records);
        },
        const_cast<void*>(static_cast<const void*>(&change)));
}

// Syncs what this process appended to the log once the oldest unsynced
// change is a second old (and at the process's end); ERROR_WRITE_FAULT when
// that fails (it is tried again at the next call). Callers hold HiveMutex().
LONG SyncChanges();

std::mutex& HiveMutex();

// Applies the document's keys in order onto tree, deletions included.
bool TreeFromDocument(regtext::Document document, HiveTree& tree, std::string& error);

const char* RootName(int root);
// "HKEY_LOCAL_MACHINE\\a\\b" for root and the names below it.
std::string KeyPath(int root, const std::vector<std::string>& names);

}  // namespace kru::registry
