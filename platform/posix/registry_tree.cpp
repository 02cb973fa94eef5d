/*
 * Holds the registry as two fixed root keys, each owning its subkeys and values, and lays parsed
 * registry-editor text onto them. Keys and values sit in vectors that keep insertion order, with a
 * hash index beside each vector for look-ups that ignore case, so a change to one has to be
 * matched in the other. TreeFromDocument walks each path down through FindChild and AddChild, then
 * applies the value lines with Set and Erase. It adds to what the tree already holds, so a fresh
 * load needs ClearTree first, which also names the roots.
 */
#include "platform/posix/registry_tree.h"

#include <cstring>

namespace kru::registry {
namespace {

// Indexed by Root, so the order here has to follow that enum.
const char* const kRootNames[kRootCount] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

}  // namespace

size_t NameHash::operator()(const std::string& name) const {
    // Every pair of letters that the registry takes as one differs only in
    // the bits 0x70 of their code (a-z and A-Z, the accented letters of
    // Windows-1252 and their capitals, y and Y with diaeresis), so names
    // that compare equal hash alike when those bits are set in every byte.
    // Eight bytes at a time.
    constexpr uint64_t kCaseBits = 0x7070707070707070ull;
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
    const char* bytes = name.data();
    size_t left = name.size();
    for (; left >= 8; bytes += 8, left -= 8) {
        uint64_t chunk = 0;
        std::memcpy(&chunk, bytes, 8);
        // For example, 'A' (0x41) and 'a' (0x61) both become 0x71 under the mask.
        hash = (hash ^ (chunk | kCaseBits)) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    if (left != 0) {
        uint64_t chunk = 0;
        std::memcpy(&chunk, bytes, left);
        // The mask shrinks with the tail: three bytes left shift it by 40 bits to 0x707070, which
        // covers those bytes in little-endian order.
        hash = (hash ^ (chunk | (kCaseBits >> (8 * (8 - left))))) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    return size_t(hash);
}

// --- HiveValues

const regtext::Value& HiveValues::at(size_t index) const {
    // A position equals a slot number only without gaps. Closing them moves values, so a reference
    // taken from Find before an Erase may name another value after this call.
    if (erased_ != 0) CloseGaps();
    return slots_[index];
}

const regtext::Value* HiveValues::Find(const std::string& name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : &slots_[found->second];
}

bool HiveValues::Set(std::string name, uint32_t type, std::vector<uint8_t> data) {
    // One look-up finds the value or makes its index entry.
    const auto placed = index_.try_emplace(name, slots_.size());
    if (!placed.second) {
        regtext::Value& value = slots_[placed.first->second];
        if (value.type == type && value.data == data) return false;
        value.type = type;
        value.data = std::move(data);
        return true;
    }
    slots_.emplace_back();
    regtext::Value& value = slots_.back();
    value.name = std::move(name);
    value.type = type;
    value.data = std::move(data);
    return true;
}

bool HiveValues::Erase(const std::string& name) {
    const auto found = index_.find(name);
    if (found == index_.end()) return false;
    regtext::Value& value = slots_[found->second];
    value.remove = true;
    std::vector<uint8_t>().swap(value.data);  // its memory goes now
    // With its index entry gone, a name set again is appended at the end instead of returning to
    // its old place.
    index_.erase(found);
    if (++erased_ == slots_.size()) Clear();
    return true;
}

void HiveValues::Reserve(size_t count) {
    slots_.reserve(slots_.size() + count);
    index_.reserve(index_.size() + count);
}

void HiveValues::Clear() {
    slots_.clear();
    index_.clear();
    erased_ = 0;
}

void HiveValues::CloseGaps() const {
    size_t kept = 0;
    for (size_t slot = 0; slot < slots_.size(); ++slot) {
        if (slots_[slot].remove) continue;
        if (kept != slot) {
            slots_[kept] = std::move(slots_[slot]);
            // With slots a, gap, c, the value c moves to slot 1 and its entry changes from 2 to 1.
            // The name is read from the new slot because the old one has been moved from.
            index_[slots_[kept].name] = kept;
        }
        ++kept;
    }
    slots_.resize(kept);
    erased_ = 0;
}

// --- HiveKey

HiveKey* HiveKey::FindChild(const std::string& childName) const {
    const auto found = index_.find(childName);
    return found == index_.end() ? nullptr : found->second;
}

HiveKey* HiveKey::AddChild(const std::string& childName) {
    children_.push_back(std::make_unique<HiveKey>());
    HiveKey* child = children_.back().get();
    child->name = childName;
    // The node is held by unique_ptr, so this pointer stays good when children_ grows. A name
    // already taken would have its entry redirected here, leaving the older child unreachable by
    // name.
    index_[childName] = child;
    return child;
}

void HiveKey::RemoveChild(const HiveKey* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == child) {
            // Must come before the erase below, which frees the child whose name is read here.
            index_.erase(child->name);
            children_.erase(it);
            return;
        }
    }
}

void HiveKey::Clear() {
    values.Clear();
    children_.clear();
    index_.clear();
}

const char* RootName(int root) { return kRootNames[root]; }

std::string KeyPath(int root, const std::vector<std::string>& names) {
    std::string path = kRootNames[root];
    size_t length = path.size();
    for (const std::string& name : names) length += 1 + name.size();
    path.reserve(length);
    for (const std::string& name : names) {
        path += '\\';
        path += name;
    }
    return path;
}

void ClearTree(HiveTree& tree) {
    tree.form = regtext::Form::kRegedit4;
    tree.originals = regtext::Originals();
    for (int root = 0; root < kRootCount; ++root) {
        tree.roots[root].Clear();
        tree.roots[root].name = kRootNames[root];
    }
}

// Takes the document by value so that names and data can be moved out. On an unknown root it
// returns false with the earlier keys already applied. Deletions free nodes without touching
// HiveStore::generation, which is left to the caller.
bool TreeFromDocument(regtext::Document document, HiveTree& tree, std::string& error) {
    std::vector<std::string> parts;
    for (regtext::Key& key : document.keys) {
        parts.clear();
        size_t start = 0;
        for (;;) {
            const size_t slash = key.path.find('\\', start);
            parts.push_back(key.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        int root = -1;
        for (int r = 0; r < kRootCount; ++r) {
            if (regtext::NamesEqual(parts[0], kRootNames[r])) root = r;
        }
        if (root < 0) {
            error = "unknown root " + parts[0];
            return false;
        }
        HiveKey* node = &tree.roots[root];
        HiveKey* parent = nullptr;
        for (size_t i = 1; i < parts.size() && node != nullptr; ++i) {
            HiveKey* child = node->FindChild(parts[i]);
            // A deletion creates nothing on its way down: the first missing part leaves node null
            // and ends the walk.
            if (child == nullptr && !key.remove) child = node->AddChild(parts[i]);
            parent = node;
            node = child;
        }
        if (key.remove) {
            // A path of a root alone leaves parent null, so deleting a root is ignored, as is
            // deleting a missing key.
            if (node != nullptr && parent != nullptr) parent->RemoveChild(node);
            continue;
        }
        if (key.values.size() > 1) node->values.Reserve(key.values.size());
        for (regtext::Value& value : key.values) {
            if (value.remove) {
                node->values.Erase(value.name);
            } else {
                node->values.Set(std::move(value.name), value.type, std::move(value.data));
            }
        }
    }
    return true;
}

}  // namespace kru::registry
