// The database as the module sees it through IkruConfiguration. One per
// Database, which holds it for its whole life.
#pragma once

#include "explorer/database/database_impl.h"

namespace kru::host {

class HostConfiguration final : public HostComObject<IkruConfiguration> {
public:
    explicit HostConfiguration(Database::Impl* database) : HostComObject(database, kConfigurationFace) {}

    HRESULT KRU_CALL CreateObjectQuery(GUID typeId, LONG arg1, LONG arg2, IkruQuery** query) override;
    HRESULT KRU_CALL Commit(LONG flags, IUnknown** result) override;
    HRESULT KRU_CALL CreateInstance(GUID typeId, LONG arg, IkruObject** object) override;
    HRESULT KRU_CALL RemoveObject(GUID id, IUnknown** result) override;
    HRESULT KRU_CALL GetObject(GUID id, IkruObject** object) override;
    HRESULT KRU_CALL EnumObjects(IkruQuery* query, IkruEnumID** ids) override;

// Gives each placeholder row of the slot table an override that answers through ReservedSlot, with
// n as its slot number. The 0 says that no particular object is concerned.
#define KRUHOST_RESERVED(n) \
    HRESULT KRU_CALL Reserved##n() override { return ReservedSlot(*this, kConfigurationFace, 0, n); }
    KRU_CONFIGURATION_SLOTS(KRU_SLOT_NONE, KRUHOST_RESERVED)
#undef KRUHOST_RESERVED

private:
    // Keeps the configuration alive when clients release it to zero while the database still holds
    // it. Only after Orphan has cleared database_ can a last Release free it.
    bool Disposable() const override { return database_ == nullptr; }
};

}  // namespace kru::host
