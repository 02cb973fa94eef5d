// The registry tree in memory: keys, their values in insertion order, names
// found without regard to case, and how a registry-editor document is laid
// onto a tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

// Empties the tree: the roots without values or subkeys, the 8-bit form.
void ClearTree(HiveTree& tree);

// Applies the document's keys in order onto tree, deletions included.
bool TreeFromDocument(regtext::Document document, HiveTree& tree, std::string& error);

const char* RootName(int root);
// "HKEY_LOCAL_MACHINE\\a\\b" for root and the names below it.
std::string KeyPath(int root, const std::vector<std::string>& names);

}  // namespace kru::registry
