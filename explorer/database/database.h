// The stand-in host's configuration database.
//
// A faithful host for the module: objects with a type id, typed properties
// (a tag's high byte gives its kind), single references, reference arrays,
// object and database commits, queries by type with I32 terms, enumerators,
// ISupportErrorInfo and an error object posted (SetErrorInfo) with every
// failure. For tests it records every call made through its interfaces, fails
// chosen calls (faults), and counts the references it has handed out and not
// had back.
//
// Ownership: the Database owns every object; interface pointers it hands out
// keep the implementation alive while referenced. configuration() is lent:
// the Database keeps its own reference for as long as it lives. An interface
// still referenced when the Database goes stays valid to release, and every
// other call on it then fails with E_UNEXPECTED.
//
// How the host answers the module:
// - Every failure returns a negative code and posts an error object naming
//   the interface's IID, a description, source "Consolux", help file
//   "consolux.hlp" and a help context; success leaves the thread's error
//   object alone. ISupportErrorInfo answers S_OK for the host interfaces.
// - Reserved slots return E_NOTIMPL; out parameters are nulled first and
//   stay null on failure (unless options().outOnFailure says otherwise).
// - CreateInstance(type, 1) makes a new, uncommitted object; for
//   InterfaceObjectType also its hardware object (HardwareObjectType), which
//   tag 0x20C00012 refers to and which goes with it when it is removed.
// - CreateObjectQuery(type, 1, 0), database Commit(0) and CreateInstance
//   with an argument other than those fail with E_INVALIDARG.
// - Object Commit marks the object's state committed and hands back the
//   object itself; database Commit(0) commits every object and, when the
//   database has a path, writes the document; it hands back the
//   configuration. RemoveObject hands back the removed object.
// - A removed object is gone from the database at once, and references to it
//   from other objects are dropped; every call on a pointer still held to it
//   fails with E_OBJECT_REMOVED (QueryInterface, AddRef, Release and
//   InterfaceSupportsErrorInfo still work).
//
// The document (Open, Save, database Commit) is UTF-8 JSON:
//   {"format": "consolux-configuration", "version": 1, "nextNumber": N,
//    "objects": [{"number": 1, "id": "{...}", "type": "{...}",
//                 "owns": "{...}" (optional: its hardware object),
//                 "properties": {"0x5AC0000E": 1, "0xB8C0000B": "text",
//                                "0x20C00012": "{id}", "0xEEC0000C": ["{id}", ...]}}]}
// It holds the committed state of every object that has one; a text that is
// not valid UTF-16 is stored as {"utf16": [code units]}. References are by
// object id; one to an object the document does not hold is left out.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hostdb/ids.h"

namespace kru::host {

// The type of the object that an interface object's tag 0x20C00012 refers to.
inline constexpr GUID HardwareObjectType = {
    0x4B525548, 0x5744, 0x4F42, {0x8A, 0x01, 0x43, 0x4F, 0x4E, 0x53, 0x4F, 0x4C}};

// Failure codes of the host's own (FACILITY_ITF), beside E_INVALIDARG for a
// wrong tag kind or argument, E_POINTER for a missing out pointer and
// E_NOTIMPL for reserved slots.
inline constexpr HRESULT E_OBJECT_REMOVED = static_cast<HRESULT>(0x80040201);  // call on a removed object
inline constexpr HRESULT E_UNKNOWN_OBJECT = static_cast<HRESULT>(0x80040202);  // no object with that id
inline constexpr HRESULT E_NO_REFERENCE = static_cast<HRESULT>(0x80040203);    // single reference not set
inline constexpr HRESULT E_NOT_IN_ARRAY = static_cast<HRESULT>(0x80040204);    // remove of an absent entry
inline constexpr HRESULT E_FOREIGN_OBJECT = static_cast<HRESULT>(0x80040205);  // not an object of this database
inline constexpr HRESULT E_WRITE_FAILED = static_cast<HRESULT>(0x80040206);    // the document could not be written

// "Interface::Method@n=hr": the n-th call (1-based, counted from when the
// fault is added) of that method fails with hr, without doing its work and
// posting an error object. hr is decimal (may be negative), 0x
// hexadecimal or a result name (E_FAIL, E_OUTOFMEMORY, ...: see
// host_result_names.h); "@n" may be "@*" for every call. A success code (hr >= 0)
// lets the call do its work and return hr instead of its own result.
struct Fault {
    std::string method;  // e.g. "IkruObject::SetU32"
    unsigned nth = 1;    // 0 means every call
    HRESULT hr = E_FAIL;
};
// Throws std::invalid_argument with a readable message on a malformed text
// or a method the host does not have (the message lists the methods it has).
Fault ParseFault(const std::string& text);

// One call made through the host's interfaces, as "IkruObject::SetU32"
// with the object's number (0 for the configuration and for queries and
// enumerators), the arguments formatted as text, and the result.
// QueryInterface is recorded; AddRef and Release are not.
struct Call {
    std::string method;
    uint32_t object = 0;
    std::string arguments;  // e.g. "tag=0x58C00010 value=5"
    HRESULT result = S_OK;
};

// Knobs for modelling a misbehaving or less capable host.
struct Options {
    // GetReferenceArray with a capacity reports this many entries more than
    // it filled (it never writes past the capacity).
    uint32_t extraReferenceArrayCount = 0;
    // A failing call with an interface out parameter hands out an object
    // (with a reference) anyway.
    bool outOnFailure = false;
    // QueryInterface for ISupportErrorInfo fails with E_NOINTERFACE.
    bool supportErrorInfo = true;
    // What InterfaceSupportsErrorInfo answers for the host's interfaces.
    HRESULT supportsErrorInfoAnswer = S_OK;
    // A failure clears the thread's error object instead of posting one.
    bool postErrorInfo = true;
    // Commit and RemoveObject hand back null instead of an object.
    bool nullResultObjects = false;
    // Off: calls() stays empty (benchmarks).
    bool recordCalls = true;
};

// The properties of one object, by kind.
struct PropertySet {
    std::map<KruTag, int32_t> i32;
    std::map<KruTag, uint32_t> u32;
    std::map<KruTag, std::u16string> text;
    std::map<KruTag, uint32_t> reference;                // tag -> object number
    std::map<KruTag, std::vector<uint32_t>> references;  // tag -> object numbers in array order
};

// What a test or `consolux show` reads back: the state of one object as the
// host holds it now (committed or not).
struct ObjectView : PropertySet {
    uint32_t number = 0;  // stable small number, 1, 2, ... in creation order
    GUID id{};            // the object id the module sees
    GUID type{};
    bool committed = false;  // committed since its last change
    uint32_t hardware = 0;   // number of the hardware object it owns, 0 for none
};

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A database stored as a JSON document at `path` (a native path); a
    // missing file gives an empty database. Throws std::runtime_error naming
    // the file when it cannot be read or does not hold a valid document; the
    // file is left as it was.
    static std::unique_ptr<Database> Open(const std::string& path);
    // The document's text as Open reads it (at most 64 MiB, a regular file
    // only); nullopt when there is no file. Throws as Open does.
    static std::optional<std::string> ReadDocument(const std::string& path);
    // Writes the committed state as a JSON document (new file, rename).
    // Throws std::runtime_error naming the file when that fails; the file at
    // `path` is then as it was.
    void Save(const std::string& path) const;
    // The path database commits write to; empty for a database in memory.
    const std::string& path() const;
    // Why the last database Commit could not write the document (one line
    // naming the file and the system's reason), or "" when it wrote.
    const std::string& writeFailure() const;

    IkruConfiguration* configuration();

    Options& options();

    void AddFault(const Fault& fault);
    void ClearFaults();

    const std::vector<Call>& calls() const;
    void ClearCalls();

    // References handed out through out parameters (and AddRef calls made by
    // the module) not yet released. 0 when the module has given back all;
    // negative after a Release too many.
    long outstandingReferences() const;

    // Objects currently in the database, by creation order.
    std::vector<ObjectView> objects() const;
    std::optional<ObjectView> object(uint32_t number) const;
    std::optional<ObjectView> objectById(REFGUID id) const;

    // Test setup, bypassing faults and the call record. Each throws
    // std::invalid_argument for an unknown or removed object number or a tag
    // of the wrong kind. AddObject makes an object as CreateInstance does (an
    // interface object with its hardware object); Link links two objects as
    // the module's LinkObjects does (parent's 0xEEC0000C gains child,
    // child's 0xEEC001A4 gains parent), so Link(a, b) with Link(b, a) makes a
    // cycle. CommitAll does what database Commit(0) does, writing the
    // document when the database has a path (std::runtime_error on failure).
    uint32_t AddObject(REFGUID type);
    void SetI32(uint32_t number, KruTag tag, int32_t value);
    void SetU32(uint32_t number, KruTag tag, uint32_t value);
    void SetText(uint32_t number, KruTag tag, const std::u16string& value);
    void SetReference(uint32_t number, KruTag tag, uint32_t target);
    void AppendReference(uint32_t number, KruTag arrayTag, uint32_t target);
    void Link(uint32_t parent, uint32_t child);
    void RemoveObject(uint32_t number);
    void CommitAll();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kru::host
