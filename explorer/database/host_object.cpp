/*
 * Implements the calls a client makes on a single database object: reading its id, setting
 * properties, following and editing references, and committing. The methods first ask Unavailable,
 * then check their pointers or the tag's kind where needed, and leave the change itself to the
 * database. Reads look at the current state and not the committed one, so edits show before
 * Commit. References are held as object numbers and turned into interface pointers only when
 * handed out.
 */
#include "explorer/database/host_object.h"

#include <algorithm>
#include <string>

#include "explorer/database/text_format.h"

namespace kru::host {

HostObject::HostObject(Database::Impl* database, uint32_t number, REFGUID id, REFGUID type)
    : HostComObject(database, kObjectFace), number(number), id(id), type(type) {}

// After Orphan the database must not be called, so only an object still linked to it reports to
// Forget.
HostObject::~HostObject() {
    if (database_) database_->Forget(*this);
}

// Returns the failure to give back, or nothing when the object can be used. Number 0 marks an
// object that has no place in the database. A removed object can still be held by a client, so its
// calls are refused here.
std::optional<Outcome> HostObject::Unavailable() const {
    if (number == 0) return Fail(E_OBJECT_REMOVED, "the object is not in the database");
    if (removed) return Fail(E_OBJECT_REMOVED, "object " + std::to_string(number) + " has been removed");
    return std::nullopt;
}

namespace {

// Describes a pointer the client passed before the body has checked it, so null and foreign
// pointers get words of their own.
std::string ObjectArgument(const Database::Impl* database, const IkruObject* object) {
    if (object == nullptr) return "object=null";
    const HostObject* target = database ? database->Resolve(object) : nullptr;
    return target ? "object=" + std::to_string(target->number) : "object=foreign";
}

}  // namespace

HRESULT KRU_CALL HostObject::GetID(GUID* out) {
    return Dispatch(
        *this, kObjectFace, "IkruObject::GetID", KruSlot::Object::GetID, number, [] { return std::string(); },
        [&] {
            // Tested before the out pointer, so a removed object answers E_OBJECT_REMOVED even
            // when out is null.
            if (auto no = Unavailable()) return *no;
            if (out == nullptr) return Fail(E_POINTER, "no out pointer for the id");
            *out = id;
            return Ok();
        });
}

HRESULT KRU_CALL HostObject::Commit(IUnknown** result) {
    if (result) *result = nullptr;
    const HRESULT hr = Dispatch(
        *this, kObjectFace, "IkruObject::Commit", KruSlot::Object::Commit, number, [] { return std::string(); },
        [&] {
            if (auto no = Unavailable()) return *no;
            if (result == nullptr) return Fail(E_POINTER, "no out pointer for the result");
            // The commit comes after both checks, so a refused call commits nothing. With
            // nullResultObjects set it still happens, but the client gets no object.
            database_->CommitObject(*this);
            if (!database_->options.nullResultObjects) HandOut(result, *this, static_cast<IUnknown*>(face()));
            return Ok();
        });
    if (FAILED(hr)) HandOutAnyway(database_, result, [&] { HandOut(result, *this, static_cast<IUnknown*>(face())); });
    return hr;
}

HRESULT KRU_CALL HostObject::SetI32(KruTag tag, LONG value) {
    return Dispatch(
        *this, kObjectFace, "IkruObject::SetI32", KruSlot::Object::SetI32, number,
        [&] { return TagArgument(tag) + " value=" + std::to_string(value); },
        [&] {
            if (auto no = Unavailable()) return *no;
            return database_->SetI32(*this, tag, value);
        });
}

HRESULT KRU_CALL HostObject::SetU32(KruTag tag, ULONG value) {
    return Dispatch(
        *this, kObjectFace, "IkruObject::SetU32", KruSlot::Object::SetU32, number,
        [&] { return TagArgument(tag) + " value=" + std::to_string(value); },
        [&] {
            if (auto no = Unavailable()) return *no;
            return database_->SetU32(*this, tag, value);
        });
}

HRESULT KRU_CALL HostObject::SetString(KruTag tag, LPCWSTR text) {
    return Dispatch(
        *this, kObjectFace, "IkruObject::SetString", KruSlot::Object::SetString, number,
        [&] { return TagArgument(tag) + (text ? " text=\"" + Utf16ToUtf8(AsUtf16(text)) + "\"" : " text=null"); },
        [&] {
            if (auto no = Unavailable()) return *no;
            // A null text is refused, while an empty one goes on to SetText as a value.
            if (text == nullptr) return Fail(E_POINTER, "no text");
            return database_->SetText(*this, tag, AsUtf16(text));
        });
}

HRESULT KRU_CALL HostObject::GetReference(KruTag tag, IkruObject** object) {
    if (object) *object = nullptr;
    const HRESULT hr = Dispatch(
        *this, kObjectFace, "IkruObject::GetReference", KruSlot::Object::GetReference, number,
        [&] { return TagArgument(tag); },
        [&] {
            if (auto no = Unavailable()) return *no;
            if (object == nullptr) return Fail(E_POINTER, "no out pointer for the object");
            // A wrong kind of tag and a missing reference are told apart: the first returns what
            // CheckKind says, the second E_NO_REFERENCE.
            Outcome kind = database_->CheckKind(tag, kKindReference);
            if (FAILED(kind.hr)) return kind;
            const auto found = current.reference.find(tag);
            if (found == current.reference.end())
                return Fail(E_NO_REFERENCE,
                            "object " + std::to_string(number) + " has no reference at tag " + FormatHex(tag));
            HostObject* target = database_->Find(found->second);
            HandOut(object, *target, target->face());
            return Ok();
        });
    // The substitute is this object itself, so the client gets a usable pointer but not the one it
    // asked for.
    if (FAILED(hr)) HandOutAnyway(database_, object, [&] { HandOut(object, *this, face()); });
    return hr;
}

// Serves two uses. With capacity 0 it only reports how many entries there are, and array may be
// null; otherwise it fills at most capacity slots. A tag without an array counts as zero entries
// and is not an error.
HRESULT KRU_CALL HostObject::GetReferenceArray(KruTag tag, ULONG capacity, IkruObject** array, ULONG* count) {
    if (count) *count = 0;
    return Dispatch(
        *this, kObjectFace, "IkruObject::GetReferenceArray", KruSlot::Object::GetReferenceArray, number,
        [&] { return TagArgument(tag) + " capacity=" + std::to_string(capacity); },
        [&] {
            if (auto no = Unavailable()) return *no;
            if (count == nullptr) return Fail(E_POINTER, "no out pointer for the count");
            Outcome kind = database_->CheckKind(tag, kKindReferenceArray);
            if (FAILED(kind.hr)) return kind;
            const auto found = current.references.find(tag);
            const size_t entries = found == current.references.end() ? 0 : found->second.size();
            if (capacity == 0) {
                *count = static_cast<ULONG>(entries);
                return Ok();
            }
            if (array == nullptr) return Fail(E_POINTER, "a capacity of " + std::to_string(capacity) + " but no array");
            // With capacity 2 and five entries, two pointers are written and the later slots stay
            // untouched. The count reported is then 2 plus extraReferenceArrayCount, so a nonzero
            // option reports more than was written.
            const ULONG filled = static_cast<ULONG>(std::min<size_t>(capacity, entries));
            for (ULONG i = 0; i < filled; ++i) {
                HostObject* target = database_->Find(found->second[i]);
                HandOut(&array[i], *target, target->face());
            }
            *count = filled + database_->options.extraReferenceArrayCount;
            return Ok();
        });
}

namespace {

// The object an array call names, as long as it can be an entry.
Outcome ResolveEntry(const Database::Impl& database, IkruObject* object, HostObject*& target) {
    if (object == nullptr) return Fail(E_POINTER, "no object");
    // The number and the removed flag are read only after Resolve has found the object. target is
    // set even when the later tests fail, so callers must look at the Outcome first.
    target = database.Resolve(object);
    if (target == nullptr) return Fail(E_FOREIGN_OBJECT, "the object is not one of this database");
    if (target->number == 0) return Fail(E_OBJECT_REMOVED, "the object is not in the database");
    if (target->removed)
        return Fail(E_OBJECT_REMOVED, "object " + std::to_string(target->number) + " has been removed");
    return Ok();
}

}  // namespace

HRESULT KRU_CALL HostObject::AddToReferenceArray(KruTag tag, IkruObject* object) {
    return Dispatch(
        *this, kObjectFace, "IkruObject::AddToReferenceArray", KruSlot::Object::AddToReferenceArray, number,
        [&] { return TagArgument(tag) + " " + ObjectArgument(database_, object); },
        [&] {
            if (auto no = Unavailable()) return *no;
            Outcome kind = database_->CheckKind(tag, kKindReferenceArray);
            if (FAILED(kind.hr)) return kind;
            HostObject* target = nullptr;
            // The kind of the tag was tested before this, so a wrong tag is reported even when the
            // object is bad too.
            Outcome entry = ResolveEntry(*database_, object, target);
            if (FAILED(entry.hr)) return entry;
            return database_->Append(*this, tag, *target);
        });
}

HRESULT KRU_CALL HostObject::RemoveFromReferenceArray(KruTag tag, IkruObject* object) {
    return Dispatch(
        *this, kObjectFace, "IkruObject::RemoveFromReferenceArray", KruSlot::Object::RemoveFromReferenceArray, number,
        [&] { return TagArgument(tag) + " " + ObjectArgument(database_, object); },
        [&] {
            if (auto no = Unavailable()) return *no;
            Outcome kind = database_->CheckKind(tag, kKindReferenceArray);
            if (FAILED(kind.hr)) return kind;
            HostObject* target = nullptr;
            // An object that has been removed from the database is refused here as well, before
            // RemoveOne is reached.
            Outcome entry = ResolveEntry(*database_, object, target);
            if (FAILED(entry.hr)) return entry;
            return database_->RemoveOne(*this, tag, *target);
        });
}

}  // namespace kru::host
