// Identifiers and property tags of the host database that the module uses.
#pragma once

#include "interfaces.h"

// Interface ids of the host's interfaces.
inline constexpr IID IID_IkruConfiguration = {
    0x016A1C62, 0x19F1, 0x11D3, {0xBF, 0xFD, 0x00, 0x60, 0x97, 0xB7, 0x80, 0x02}};
inline constexpr IID IID_IkruQuery = {0x3629FCC1, 0x04B7, 0x11D3, {0xBF, 0xF4, 0x00, 0x60, 0x97, 0xB7, 0x80, 0x02}};
inline constexpr IID IID_IkruObject = {0xF43DF302, 0xFF3D, 0x11D2, {0xBF, 0xF4, 0x00, 0x60, 0x97, 0xB7, 0x80, 0x02}};
// The host defines none for its enumerator; errors raised on it name this
// all-zero id.
inline constexpr IID IID_IkruEnumID = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Object types.
inline constexpr GUID InterfaceObjectType = {
    0x8C6D7764, 0xAF4F, 0x11D3, {0x8C, 0x20, 0x00, 0x50, 0x04, 0x9F, 0xD5, 0xA6}};
inline constexpr GUID ChannelObjectType = {
    0xEA1FA314, 0xB3F2, 0x11D3, {0x8C, 0x22, 0x00, 0x50, 0x04, 0x9F, 0xD5, 0xA6}};

// Property tags. The high byte gives the kind of value: 0xB8 text, 0x5A
// signed 32-bit, 0x58 unsigned 32-bit, 0x20 single reference, 0xEE
// reference array.
enum : KruTag {
    kTagDisplayName = 0xB8C0000B,      // every object: display name
    kTagCreatedByExpert = 0x5AC00009,  // every object entered here: 1
    kTagInterfaceMark = 0x5AC0000E,    // interface objects: 1, what the next pass queries
    kTagReferences = 0xEEC0000C,       // interface object: its channel objects
    kTagReferencedBy = 0xEEC001A4,     // channel object: its interface object
    kTagSerialNumber = 0x58C00010,     // interface object: serial number; referenced object: PCI id
    kTagChannelIndex = 0x58C00012,     // channel object: index; referenced object: serial number
    kTagInterfaceName = 0xB8C00013,    // interface object: interface name, whole
    kTagRevision = 0x58C00014,         // interface object
    kTagModelCode = 0x58C00015,        // interface object
    kTagHardware = 0x20C00012,         // interface object: the object it references
};

// Tag kinds, the high byte of a tag.
enum KruTagKind : uint8_t {
    kKindText = 0xB8,
    kKindI32 = 0x5A,
    kKindU32 = 0x58,
    kKindReference = 0x20,
    kKindReferenceArray = 0xEE,
};
inline constexpr KruTagKind TagKind(KruTag tag) { return static_cast<KruTagKind>(tag >> 24); }
