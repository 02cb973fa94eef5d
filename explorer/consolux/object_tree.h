// What `consolux show` prints: the database's interface objects, each with
// its hardware object and its channels in reference-array order, and apart
// from them the objects no interface references.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "explorer/database/database.h"

namespace kru::consolux {

struct InterfaceNode {
    kru::host::ObjectView object;
    std::optional<kru::host::ObjectView> hardware;  // what tag 0x20C00012 refers to
    std::vector<kru::host::ObjectView> channels;    // tag 0xEEC0000C in array order
};

struct ObjectTree {
    std::vector<InterfaceNode> interfaces;            // in creation order
    std::vector<kru::host::ObjectView> unreferenced;  // in creation order
    std::optional<uint32_t> serialFilter;             // limited to the interfaces of this board
    size_t interfacesInDatabase = 0;                  // before any limit
};

// A property of the object, nullopt when it lacks it; texts as UTF-8.
std::optional<uint32_t> PropertyU32(const kru::host::ObjectView& object, KruTag tag);
std::optional<std::string> PropertyText(const kru::host::ObjectView& object, KruTag tag);
// The model part of an interface object's display name ("PIXO PCI-2410"
// of "PIXO PCI-2410 : img0").
std::string ModelOfDisplayName(const std::string& displayName);
// "interface", "channel", "hardware" or the type id.
std::string TypeName(const GUID& type);

ObjectTree BuildObjectTree(const std::vector<kru::host::ObjectView>& objects);
// Keeps the interfaces whose serial number is `serial` and no unreferenced
// objects.
void LimitTreeToSerial(ObjectTree& tree, uint32_t serial);

// An indented text, one interface a block; a property the object lacks
// shows as "-".
std::string FormatObjectTree(const ObjectTree& tree);
// The same as the JSON document "consolux-database" version 1 (indented,
// ending with a line end; docs/json.md); numbers are numbers, a lacking
// property is null.
std::string FormatObjectTreeJson(const ObjectTree& tree);

}  // namespace kru::consolux
