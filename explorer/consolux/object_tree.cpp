#include "explorer/consolux/object_tree.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "explorer/consolux/lacking_value.h"
#include "explorer/database/text_format.h"

namespace kru::consolux {

namespace {

using kru::host::ObjectView;
using json = nlohmann::ordered_json;

std::optional<uint32_t> U32(const ObjectView& object, KruTag tag) { return PropertyU32(object, tag); }
std::optional<std::string> Text(const ObjectView& object, KruTag tag) { return PropertyText(object, tag); }

std::string Name(const ObjectView& object) {
    const std::optional<std::string> name = Text(object, kTagDisplayName);
    return name ? *name : "(no name)";
}

// The ordered json type keeps insertion order, so number and id come first in every entry built on
// this head.
json ObjectHead(const ObjectView& object) {
    return json{{"number", object.number}, {"id", kru::host::FormatGuid(object.id)}};
}

}  // namespace

std::optional<uint32_t> PropertyU32(const ObjectView& object, KruTag tag) {
    const auto found = object.u32.find(tag);
    if (found == object.u32.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> PropertyText(const ObjectView& object, KruTag tag) {
    const auto found = object.text.find(tag);
    if (found == object.text.end()) return std::nullopt;
    return kru::host::Utf16ToUtf8(found->second);
}

// Cuts at the last separator, so "A : B : img0" gives "A : B". Without a separator rfind gives
// npos and the whole name is returned.
std::string ModelOfDisplayName(const std::string& displayName) {
    return displayName.substr(0, displayName.rfind(" : "));
}

std::string TypeName(const GUID& type) {
    if (type == InterfaceObjectType) return "interface";
    if (type == ChannelObjectType) return "channel";
    if (type == kru::host::HardwareObjectType) return "hardware";
    return kru::host::FormatGuid(type);
}

// Works in two passes. The first builds the interface nodes and notes each object they refer to;
// the second lists the rest. They cannot be merged, because an object may stand in the list before
// the interface that refers to it.
ObjectTree BuildObjectTree(const std::vector<ObjectView>& objects) {
    std::map<uint32_t, const ObjectView*> byNumber;
    // The pointers lead into the caller's vector and are used only during this call. Should a
    // number occur twice, the later object is the one found.
    for (const ObjectView& object : objects) byNumber[object.number] = &object;
    auto find = [&byNumber](uint32_t number) -> const ObjectView* {
        const auto found = byNumber.find(number);
        return found == byNumber.end() ? nullptr : found->second;
    };

    ObjectTree tree;
    std::set<uint32_t> referenced;
    for (const ObjectView& object : objects) {
        if (!(object.type == InterfaceObjectType)) continue;
        InterfaceNode node;
        node.object = object;
        const auto reference = object.reference.find(kTagHardware);
        // An explicit hardware reference wins, and the object's own hardware field serves only
        // when that reference is absent. A reference to an object not in the list does not fall
        // back to the field; the node is left without hardware.
        const uint32_t hardware = reference != object.reference.end() ? reference->second : object.hardware;
        if (const ObjectView* found = find(hardware)) {
            node.hardware = *found;
            referenced.insert(hardware);
        }
        const auto array = object.references.find(kTagReferences);
        if (array != object.references.end()) {
            for (uint32_t number : array->second) {
                // Numbers without an object are skipped and the rest keep their order: with 9
                // missing, an array of 5, 9, 6 gives the channels 5 and 6.
                if (const ObjectView* found = find(number)) {
                    node.channels.push_back(*found);
                    referenced.insert(number);
                }
            }
        }
        tree.interfaces.push_back(std::move(node));
    }
    for (const ObjectView& object : objects) {
        // Interfaces are left out even when nothing refers to them, since each already has a node
        // of its own.
        if (object.type == InterfaceObjectType || referenced.count(object.number) != 0) continue;
        tree.unreferenced.push_back(object);
    }
    // Kept separately because LimitTreeToSerial shrinks the vector, while the text heading still
    // gives the full count, as in "Interfaces: 1 of 3".
    tree.interfacesInDatabase = tree.interfaces.size();
    return tree;
}

void LimitTreeToSerial(ObjectTree& tree, uint32_t serial) {
    tree.serialFilter = serial;
    // An interface without a serial number compares unequal to any serial and is dropped as well.
    // The remaining ones keep their creation order.
    tree.interfaces.erase(
        std::remove_if(tree.interfaces.begin(), tree.interfaces.end(),
                       [&](const InterfaceNode& node) { return U32(node.object, kTagSerialNumber) != serial; }),
        tree.interfaces.end());
    // The channels and hardware of the dropped interfaces are not moved here: in the database they
    // are still referenced.
    tree.unreferenced.clear();
}

std::string FormatObjectTree(const ObjectTree& tree) {
    std::ostringstream out;
    out << "Interfaces: " << tree.interfaces.size();
    if (tree.serialFilter) {
        out << " of " << tree.interfacesInDatabase << ", limited to serial " << kru::host::FormatHex(*tree.serialFilter)
            << "\n";
    } else {
        out << "\n";
    }
    for (const InterfaceNode& node : tree.interfaces) {
        const ObjectView& object = node.object;
        const std::optional<std::string> interfaceName = Text(object, kTagInterfaceName);
        out << "\n" << Name(object) << "  (object " << object.number << ")\n";
        // The interface name is put in quotes so that an empty name, shown as "", differs from a
        // lacking one, shown as a bare dash.
        out << "  model code " << Decimal(U32(object, kTagModelCode)) << ", serial "
            << Hex(U32(object, kTagSerialNumber)) << ", revision " << Decimal(U32(object, kTagRevision))
            << ", interface " << (interfaceName ? "\"" + *interfaceName + "\"" : std::string("-")) << "\n";
        if (node.hardware) {
            // On a hardware object the tags carry other values than their names suggest: the
            // board's serial is read from kTagChannelIndex and the PCI id from kTagSerialNumber.
            // Exchanging them to fit the names would swap the two printed numbers.
            out << "  board: serial " << Hex(U32(*node.hardware, kTagChannelIndex)) << ", PCI id "
                << Hex(U32(*node.hardware, kTagSerialNumber)) << "  (object " << node.hardware->number << ")\n";
        } else {
            out << "  board: -\n";
        }
        for (const ObjectView& channel : node.channels) {
            // The number in brackets is the channel's own index property, not its position in the
            // array, so gaps or an unusual order stay visible.
            out << "  [" << Decimal(U32(channel, kTagChannelIndex)) << "] " << Name(channel) << "  (object "
                << channel.number << ")\n";
        }
    }
    // A limited tree has had its unreferenced list emptied, so printing the section would claim a
    // count of 0 that says nothing about the database.
    if (tree.serialFilter) return out.str();
    out << "\nNot referenced by any interface: " << tree.unreferenced.size() << "\n";
    for (const ObjectView& object : tree.unreferenced) {
        out << "  " << TypeName(object.type) << " " << Name(object) << "  (object " << object.number << ")\n";
    }
    return out.str();
}

std::string FormatObjectTreeJson(const ObjectTree& tree) {
    json interfaces = json::array();
    for (const InterfaceNode& node : tree.interfaces) {
        const ObjectView& object = node.object;
        json entry = ObjectHead(object);
        const std::optional<std::string> display = Text(object, kTagDisplayName);
        entry["displayName"] = JsonText(display);
        entry["model"] = display ? json(ModelOfDisplayName(*display)) : json(nullptr);
        entry["modelCode"] = JsonNumber(U32(object, kTagModelCode));
        entry["serialNumber"] = JsonNumber(U32(object, kTagSerialNumber));
        entry["revision"] = JsonNumber(U32(object, kTagRevision));
        entry["interfaceName"] = JsonText(Text(object, kTagInterfaceName));
        if (node.hardware) {
            json hardware = ObjectHead(*node.hardware);
            hardware["serialNumber"] = JsonNumber(U32(*node.hardware, kTagChannelIndex));
            hardware["pciId"] = JsonNumber(U32(*node.hardware, kTagSerialNumber));
            entry["hardware"] = hardware;
        } else {
            entry["hardware"] = nullptr;
        }
        json channels = json::array();
        for (const ObjectView& channel : node.channels) {
            json item = ObjectHead(channel);
            item["index"] = JsonNumber(U32(channel, kTagChannelIndex));
            item["displayName"] = JsonText(Text(channel, kTagDisplayName));
            channels.push_back(item);
        }
        entry["channels"] = channels;
        interfaces.push_back(entry);
    }
    json unreferenced = json::array();
    for (const ObjectView& object : tree.unreferenced) {
        json item = ObjectHead(object);
        item["type"] = TypeName(object.type);
        item["displayName"] = JsonText(Text(object, kTagDisplayName));
        unreferenced.push_back(item);
    }
    const json document{{"format", "consolux-database"},
                        {"version", 1},
                        {"serialNumberFilter", JsonNumber(tree.serialFilter)},
                        {"interfaces", interfaces},
                        {"unreferenced", unreferenced}};
    return document.dump(2) + "\n";
}

}  // namespace kru::consolux
