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
// the Database keeps its own reference for as long as it lives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hostdb/ids.h"

namespace kruhost {

// "Interface::Method@n=hr": the n-th call (1-based, counted over the
// database's life from when the fault is added) of that method fails with
// hr. hr is decimal or 0x hexadecimal; "@n" may be "@*" for every call.
struct Fault {
    std::string method;  // e.g. "IkruObject::SetU32"
    unsigned nth = 1;    // 0 means every call
    HRESULT hr = E_FAIL;
};
// Throws std::invalid_argument with a readable message on a malformed text.
Fault ParseFault(const std::string& text);

// One call made through the host's interfaces, as "IkruObject::SetU32"
// with the object's number (0 for the configuration and for queries and
// enumerators), the arguments formatted as text, and the result.
struct Call {
    std::string method;
    uint32_t object = 0;
    std::string arguments;  // e.g. "tag=0x58C00010 value=5"
    HRESULT result = S_OK;
};


// What a test or `consolux show` reads back: the state of one object as the
// host holds it now (committed or not).
struct ObjectView {
    uint32_t number = 0;     // stable small number, 1, 2, ... in creation order
    GUID id{};               // the object id the module sees
    GUID type{};
    bool committed = false;  // committed since its last change
    std::map<KruTag, int32_t> i32;
    std::map<KruTag, uint32_t> u32;
    std::map<KruTag, std::u16string> text;
    std::map<KruTag, uint32_t> reference;               // tag -> object number
    std::map<KruTag, std::vector<uint32_t>> references; // tag -> object numbers in array order
};

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A database stored as a JSON document at `path`; a missing file gives
    // an empty database. Throws std::runtime_error naming the file when it
    // cannot be read or does not parse; the file is left as it was.
    static std::unique_ptr<Database> Open(const std::string& path);
    // Writes the committed state as a JSON document (new file, rename). The
    // database Commit does this itself when the database has a path.
    void Save(const std::string& path) const;

    IkruConfiguration* configuration();

    void AddFault(const Fault& fault);
    void ClearFaults();

    const std::vector<Call>& calls() const;
    void ClearCalls();

    // References handed out through out parameters (and AddRef calls made by
    // the module) not yet released. 0 when the module has given back all.
    long outstandingReferences() const;

    // Objects currently in the database, by creation order.
    std::vector<ObjectView> objects() const;
    std::optional<ObjectView> object(uint32_t number) const;
    std::optional<ObjectView> objectById(REFGUID id) const;

    // Test setup, bypassing faults and the call record: create an object,
    // set its properties, link two objects as the module's LinkObjects does
    // (parent's 0xEEC0000C gains child, child's 0xEEC001A4 gains parent).
    uint32_t AddObject(REFGUID type);
    void SetI32(uint32_t number, KruTag tag, int32_t value);
    void SetU32(uint32_t number, KruTag tag, uint32_t value);
    void SetText(uint32_t number, KruTag tag, const std::u16string& value);
    void AppendReference(uint32_t number, KruTag arrayTag, uint32_t target);
    void Link(uint32_t parent, uint32_t child);
    void CommitAll();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kruhost
