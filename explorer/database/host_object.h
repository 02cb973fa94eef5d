// A database object as the module sees it through IkruObject. The object
// holds its own state; the database keeps the indexes over it.
#pragma once

#include <optional>
#include <unordered_map>

#include "explorer/database/database_impl.h"

namespace kru::host {

class HostObject final : public HostComObject<IkruObject> {
public:
    // number 0 makes a stray object, outside the database.
    HostObject(Database::Impl* database, uint32_t number, REFGUID id, REFGUID type);
    ~HostObject() override;

    HRESULT KRU_CALL GetID(GUID* id) override;
    HRESULT KRU_CALL Commit(IUnknown** result) override;
    HRESULT KRU_CALL SetI32(KruTag tag, LONG value) override;
    HRESULT KRU_CALL SetU32(KruTag tag, ULONG value) override;
    HRESULT KRU_CALL SetString(KruTag tag, LPCWSTR text) override;
    HRESULT KRU_CALL GetReference(KruTag tag, IkruObject** object) override;
    HRESULT KRU_CALL GetReferenceArray(KruTag tag, ULONG capacity, IkruObject** array, ULONG* count) override;
    HRESULT KRU_CALL AddToReferenceArray(KruTag tag, IkruObject* object) override;
    HRESULT KRU_CALL RemoveFromReferenceArray(KruTag tag, IkruObject* object) override;

#define KRUHOST_RESERVED(n) \
    HRESULT KRU_CALL Reserved##n() override { return ReservedSlot(*this, kObjectFace, number, n); }
    KRU_OBJECT_SLOTS(KRU_SLOT_NONE, KRUHOST_RESERVED)
#undef KRUHOST_RESERVED

    const uint32_t number;
    const GUID id;
    const GUID type;
    PropertySet current;
    std::optional<PropertySet> committed;
    bool dirty = true;      // changed since the last commit
    bool removed = false;   // no longer in the database (strays never were)
    uint32_t hardware = 0;  // the object it made at creation and removes with itself
    uint32_t owner = 0;     // for a hardware object: the object that made it
    // Objects whose references point here: number -> how many entries.
    std::unordered_map<uint32_t, uint32_t> referrers;

private:
    bool Disposable() const override { return removed || database_ == nullptr; }
    uint32_t RecordNumber() const override { return number; }
    // The work of a call on this object fails while it is removed.
    std::optional<Outcome> Unavailable() const;
};

}  // namespace kru::host
