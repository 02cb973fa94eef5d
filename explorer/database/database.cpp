#include "explorer/database/database.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "explorer/database/database_impl.h"
#include "explorer/database/host_configuration.h"
#include "explorer/database/host_object.h"
#include "explorer/database/text_format.h"
#include "platform/file_replace.h"

namespace kru::host {

// ---- the object store ------------------------------------------------------

Database::Impl::Impl() : configuration(new HostConfiguration(this)) {}

Database::Impl::~Impl() {
    // Orphan() may free the object, whose destructor then leaves the
    // (already orphaned) store alone.
    for (HostObject* object : objects)
        if (object) object->Orphan();
    const std::vector<ComObject*> rest(transients.begin(), transients.end());
    for (ComObject* object : rest) object->Orphan();
    configuration->Orphan();
}

// Numbers are 1-based: object n sits in slot n - 1, and 0 means no object. A slot is null once its
// object is freed, and an object removed while a client holds it keeps its slot but is not
// returned.
HostObject* Database::Impl::Find(uint32_t number) const {
    if (number == 0 || number > objects.size()) return nullptr;
    HostObject* object = objects[number - 1];
    return object && !object->removed ? object : nullptr;
}

HostObject* Database::Impl::FindById(REFGUID id) const {
    const auto found = byId.find(id);
    return found == byId.end() ? nullptr : Find(found->second);
}

// Unlike Find, this still returns a removed object that a client holds: Remove leaves byPointer
// alone, and Forget clears it.
HostObject* Database::Impl::Resolve(const IkruObject* pointer) const {
    const auto found = byPointer.find(pointer);
    return found == byPointer.end() ? nullptr : found->second;
}

GUID Database::Impl::NewId(uint32_t number) const {
    // From the number alone, so that runs are reproducible; a loaded document
    // may already hold that id, hence the salt.
    GUID id{number, 0x4B52, 0x4F42, {0x80, 0x00, 0x43, 0x4F, 0x4E, 0x53, 0x00, 0x00}};
    // For number 7, salt 0 repeats the id just found taken, salt 1 ends it in 00 01, salt 256 in
    // 01 00, until one is free.
    for (uint16_t salt = 0; byId.count(id); ++salt) {
        id.Data4[6] = static_cast<uint8_t>(salt >> 8);
        id.Data4[7] = static_cast<uint8_t>(salt);
    }
    return id;
}

// An interface object brings its hardware object with it: number 5 creates 6 in the nested call, 6
// gets 5 as its owner, and 5 names 6 both in hardware and in the kTagHardware reference, counted
// once in 6's referrers.
HostObject& Database::Impl::Create(REFGUID type) {
    const uint32_t number = nextNumber++;
    auto* object = new HostObject(this, number, NewId(number), type);
    if (objects.size() < number) objects.resize(number, nullptr);
    objects[number - 1] = object;
    byPointer.emplace(object->face(), object);
    byId.emplace(object->id, number);
    byType[type].insert(number);
    if (SameGuid(type, InterfaceObjectType)) {
        HostObject& hardware = Create(HardwareObjectType);
        hardware.owner = number;
        object->hardware = hardware.number;
        object->current.reference[kTagHardware] = hardware.number;
        ++hardware.referrers[number];
    }
    return *object;
}

// A stray has number 0 and a zero id, so it is in neither objects nor the id and type indexes;
// byPointer finds it, and transients keeps it for the destructor to orphan.
HostObject& Database::Impl::CreateStray() {
    auto* stray = new HostObject(this, 0, GUID{}, GUID{});
    byPointer.emplace(stray->face(), stray);
    transients.insert(stray);
    return *stray;
}

void Database::Impl::Forget(const HostObject& object) {
    byPointer.erase(&object);
    if (object.number == 0) {
        transients.erase(const_cast<HostObject*>(&object));
        return;
    }
    if (object.number <= objects.size() && objects[object.number - 1] == &object) objects[object.number - 1] = nullptr;
    // An object freed while still in the database only happens when the
    // database itself goes; then the indexes go with it.
}

namespace {

const char* KindName(uint8_t kind) {
    switch (kind) {
    case kKindText: return "text";
    case kKindI32: return "signed 32-bit";
    case kKindU32: return "unsigned 32-bit";
    case kKindReference: return "single reference";
    case kKindReferenceArray: return "reference array";
    default: return nullptr;
    }
}

void Unreference(HostObject& target, uint32_t referrer) {
    const auto found = target.referrers.find(referrer);
    if (found != target.referrers.end() && --found->second == 0) target.referrers.erase(found);
}

}  // namespace

// kind has to be one that KindName knows, because its name is appended to the message; the tag's
// own kind may be unknown and gets its own wording.
Outcome Database::Impl::CheckKind(KruTag tag, KruTagKind kind) const {
    if (TagKind(tag) == kind) return Ok();
    const char* held = KindName(TagKind(tag));
    return Fail(E_INVALIDARG, "tag " + FormatHex(tag) +
                                  (held ? std::string(" holds a ") + held + " value" : " has no known kind") +
                                  ", not a " + KindName(kind) + " one");
}

namespace {

template <class T>
Outcome SetValue(const Database::Impl& impl, HostObject& object, KruTag tag, KruTagKind kind,
                 std::map<KruTag, T>& values, T value) {
    Outcome checked = impl.CheckKind(tag, kind);
    if (FAILED(checked.hr)) return checked;
    values[tag] = std::move(value);
    object.dirty = true;
    return Ok();
}

}  // namespace

Outcome Database::Impl::SetI32(HostObject& object, KruTag tag, int32_t value) {
    return SetValue(*this, object, tag, kKindI32, object.current.i32, value);
}

Outcome Database::Impl::SetU32(HostObject& object, KruTag tag, uint32_t value) {
    return SetValue(*this, object, tag, kKindU32, object.current.u32, value);
}

Outcome Database::Impl::SetText(HostObject& object, KruTag tag, std::u16string value) {
    return SetValue(*this, object, tag, kKindText, object.current.text, std::move(value));
}

Outcome Database::Impl::SetReference(HostObject& object, KruTag tag, HostObject& target) {
    Outcome kind = CheckKind(tag, kKindReference);
    if (FAILED(kind.hr)) return kind;
    // emplace leaves an existing slot alone and reports added as false; the old target then loses
    // one count before the new one gains it. Setting a target counted once again nets out: 1 to 0,
    // entry erased, back to 1.
    auto [slot, added] = object.current.reference.emplace(tag, target.number);
    if (!added) {
        if (HostObject* previous = Find(slot->second)) Unreference(*previous, object.number);
        slot->second = target.number;
    }
    ++target.referrers[object.number];
    object.dirty = true;
    return Ok();
}

// Duplicates are allowed: appending one target twice stores its number twice and adds 2 to its
// count in referrers.
Outcome Database::Impl::Append(HostObject& object, KruTag tag, HostObject& target) {
    Outcome kind = CheckKind(tag, kKindReferenceArray);
    if (FAILED(kind.hr)) return kind;
    object.current.references[tag].push_back(target.number);
    ++target.referrers[object.number];
    object.dirty = true;
    return Ok();
}

// Removes the first match only: an array of 4, 9, 4 asked to drop 4 becomes 9, 4, and the count at
// 4 falls by one. An array that was never set and a missing entry both answer E_NOT_IN_ARRAY.
Outcome Database::Impl::RemoveOne(HostObject& object, KruTag tag, HostObject& target) {
    Outcome kind = CheckKind(tag, kKindReferenceArray);
    if (FAILED(kind.hr)) return kind;
    const auto array = object.current.references.find(tag);
    auto entry = array == object.current.references.end()
                     ? std::vector<uint32_t>::iterator()
                     : std::find(array->second.begin(), array->second.end(), target.number);
    if (array == object.current.references.end() || entry == array->second.end())
        return Fail(E_NOT_IN_ARRAY, "object " + std::to_string(target.number) + " is not in array " + FormatHex(tag) +
                                        " of object " + std::to_string(object.number));
    array->second.erase(entry);
    Unreference(target, object.number);
    object.dirty = true;
    return Ok();
}

void Database::Impl::DropReferencesTo(HostObject& target) {
    const uint32_t gone = target.number;
    for (const auto& [number, entries] : target.referrers) {
        (void)entries;
        // Find gives null for the target itself, already marked removed by Remove, so its
        // references to itself are left to DropReferencesFrom.
        HostObject* referrer = Find(number);
        if (referrer == nullptr) continue;
        for (auto& [tag, array] : referrer->current.references) {
            (void)tag;
            array.erase(std::remove(array.begin(), array.end(), gone), array.end());
        }
        for (auto slot = referrer->current.reference.begin(); slot != referrer->current.reference.end();)
            slot = slot->second == gone ? referrer->current.reference.erase(slot) : std::next(slot);
        if (referrer->hardware == gone) referrer->hardware = 0;
        referrer->dirty = true;
    }
    target.referrers.clear();
}

// All references of source end at once, so its whole entry goes instead of one count at a time;
// erasing it again for a target listed twice does nothing.
void Database::Impl::DropReferencesFrom(HostObject& source) {
    for (const auto& [tag, array] : source.current.references) {
        (void)tag;
        for (uint32_t number : array)
            if (HostObject* target = Find(number)) target->referrers.erase(source.number);
    }
    for (const auto& [tag, number] : source.current.reference) {
        (void)tag;
        if (HostObject* target = Find(number)) target->referrers.erase(source.number);
    }
    source.current.references.clear();
    source.current.reference.clear();
}

// The order matters: removed is set first so that Find stops returning the object, and number and
// hardware are copied because delete may end the object before they are used. An object a client
// still holds is not freed here. The hardware object goes last, and only when it names this object
// as its owner.
void Database::Impl::Remove(HostObject& object) {
    object.removed = true;
    byId.erase(object.id);
    byType[object.type].erase(object.number);
    DropReferencesTo(object);
    DropReferencesFrom(object);
    const uint32_t number = object.number;
    const uint32_t hardware = object.hardware;
    if (object.clientReferences() == 0) delete &object;
    if (HostObject* owned = Find(hardware); owned && owned->owner == number) Remove(*owned);
}

void Database::Impl::CommitObject(HostObject& object) {
    object.committed = object.current;
    object.dirty = false;
}

// Objects are committed in memory before the file is written, and stay so if the write fails;
// writeFailure holds the reason until a write succeeds. With an empty path there is no file and
// the commit ends in memory.
Outcome Database::Impl::CommitDatabase() {
    for (HostObject* object : objects)
        if (object && !object->removed && object->dirty) CommitObject(*object);
    if (path.empty()) return Ok();
    std::string why;
    if (!kru::platform::WriteFileReplacing(path, Document(), &why)) {
        writeFailure = why;
        return Fail(E_WRITE_FAILED, why + "; the file is as it was");
    }
    writeFailure.clear();
    return Ok();
}

// The cast assigns only the PropertySet part of the view. The values are the current ones, and
// committed tells whether they hold no change still to commit.
ObjectView Database::Impl::View(const HostObject& object) const {
    ObjectView view;
    static_cast<PropertySet&>(view) = object.current;
    view.number = object.number;
    view.id = object.id;
    view.type = object.type;
    view.committed = !object.dirty;
    view.hardware = object.hardware;
    return view;
}

// An object is selected when every term's tag is set and equal: an absent tag does not match 0,
// and an empty list of terms selects the whole type. The result of Find is used without a test,
// relying on byType to hold live objects only, which is why Remove erases the number there.
std::vector<GUID> Database::Impl::Select(REFGUID type, const std::vector<std::pair<KruTag, int32_t>>& terms) const {
    std::vector<GUID> ids;
    const auto ofType = byType.find(type);
    if (ofType == byType.end()) return ids;
    for (uint32_t number : ofType->second) {
        const HostObject* object = Find(number);
        const bool selected = std::all_of(terms.begin(), terms.end(), [&](const auto& term) {
            const auto value = object->current.i32.find(term.first);
            return value != object->current.i32.end() && value->second == term.second;
        });
        if (selected) ids.push_back(object->id);
    }
    return ids;
}

// ---- Database ----------------------------------------------------------------

Database::Database() : impl_(std::make_unique<Impl>()) {}
Database::~Database() = default;

namespace {

// Larger than any configuration a host keeps; guards against reading an
// unrelated huge file into memory.
constexpr std::uintmax_t kMaxDocumentSize = 64u << 20;

}  // namespace

std::optional<std::string> Database::ReadDocument(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    if (error) throw std::runtime_error(path + ": cannot read the configuration document: " + error.message());
    if (status.type() != std::filesystem::file_type::regular) throw std::runtime_error(path + ": not a file");
    if (std::filesystem::file_size(path, error) > kMaxDocumentSize)
        throw std::runtime_error(path + ": the configuration document is larger than 64 MiB");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || in.bad()) throw std::runtime_error(path + ": cannot read the configuration document");
    return text.str();
}

std::unique_ptr<Database> Database::Open(const std::string& path) {
    auto database = std::make_unique<Database>();
    database->impl_->path = path;
    const std::optional<std::string> text = ReadDocument(path);
    if (!text) return database;
    try {
        database->impl_->Load(*text);
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
    return database;
}

// Writes a copy elsewhere: nothing is committed, and the database's own path and writeFailure stay
// as they are.
void Database::Save(const std::string& path) const {
    std::string why;
    if (!kru::platform::WriteFileReplacing(path, impl_->Document(), &why)) throw std::runtime_error(why);
}

const std::string& Database::path() const { return impl_->path; }
const std::string& Database::writeFailure() const { return impl_->writeFailure; }

IkruConfiguration* Database::configuration() { return impl_->configuration->face(); }

Options& Database::options() { return impl_->options; }

void Database::AddFault(const Fault& fault) { impl_->faults.push_back({fault, 0}); }
void Database::ClearFaults() { impl_->faults.clear(); }

const std::vector<Call>& Database::calls() const { return impl_->calls; }
void Database::ClearCalls() { impl_->calls.clear(); }

long Database::outstandingReferences() const { return impl_->outstanding; }

std::vector<ObjectView> Database::objects() const {
    std::vector<ObjectView> views;
    for (const HostObject* object : impl_->objects)
        if (object && !object->removed) views.push_back(impl_->View(*object));
    return views;
}

std::optional<ObjectView> Database::object(uint32_t number) const {
    const HostObject* found = impl_->Find(number);
    if (found == nullptr) return std::nullopt;
    return impl_->View(*found);
}

std::optional<ObjectView> Database::objectById(REFGUID id) const {
    const HostObject* found = impl_->FindById(id);
    if (found == nullptr) return std::nullopt;
    return impl_->View(*found);
}

namespace {

HostObject& Require(const Database::Impl& impl, uint32_t number) {
    HostObject* found = impl.Find(number);
    if (found == nullptr) throw std::invalid_argument("no object " + std::to_string(number) + " in the database");
    return *found;
}

void Check(const Outcome& outcome) {
    if (FAILED(outcome.hr)) throw std::invalid_argument(outcome.why);
}

}  // namespace

uint32_t Database::AddObject(REFGUID type) { return impl_->Create(type).number; }

void Database::SetI32(uint32_t number, KruTag tag, int32_t value) {
    Check(impl_->SetI32(Require(*impl_, number), tag, value));
}

void Database::SetU32(uint32_t number, KruTag tag, uint32_t value) {
    Check(impl_->SetU32(Require(*impl_, number), tag, value));
}

void Database::SetText(uint32_t number, KruTag tag, const std::u16string& value) {
    Check(impl_->SetText(Require(*impl_, number), tag, value));
}

void Database::SetReference(uint32_t number, KruTag tag, uint32_t target) {
    Check(impl_->SetReference(Require(*impl_, number), tag, Require(*impl_, target)));
}

void Database::AppendReference(uint32_t number, KruTag arrayTag, uint32_t target) {
    Check(impl_->Append(Require(*impl_, number), arrayTag, Require(*impl_, target)));
}

// Stores the tie from both ends as two separate references: Link(3, 5) puts 5 in the
// kTagReferences array of 3 and 3 in the kTagReferencedBy array of 5. A second call with the same
// pair adds both again.
void Database::Link(uint32_t parent, uint32_t child) {
    AppendReference(parent, kTagReferences, child);
    AppendReference(child, kTagReferencedBy, parent);
}

void Database::RemoveObject(uint32_t number) { impl_->Remove(Require(*impl_, number)); }

// A failed write throws std::runtime_error, where a bad number or tag throws
// std::invalid_argument, so a caller can tell a disk problem from a wrong argument.
void Database::CommitAll() {
    const Outcome outcome = impl_->CommitDatabase();
    if (FAILED(outcome.hr)) throw std::runtime_error(outcome.why);
}

}  // namespace kru::host
