// The database as the module sees it through IkruConfiguration. One per
// Database, which holds it for its whole life.
#pragma once

#include "host/database_impl.h"

namespace kruhost {

// Presents the database to the module through the slots of IkruConfiguration. The named overrides
// take the calls the module makes, and every other slot goes to one shared helper, so the object
// has no pure virtual left. Both paths start from the database pointer that the constructor hands
// to the base.
class HostConfiguration final : public HostComObject<IkruConfiguration> {
public:
    explicit HostConfiguration(Database::Impl* database) : HostComObject(database, kConfigurationFace) {}


    HRESULT KRU_CALL CreateObjectQuery(GUID typeId, LONG arg1, LONG arg2, IkruQuery** query) override;
    HRESULT KRU_CALL Commit(LONG flags, IUnknown** result) override;
    HRESULT KRU_CALL CreateInstance(GUID typeId, LONG arg, IkruObject** object) override;
    HRESULT KRU_CALL RemoveObject(GUID id, IUnknown** result) override;
    HRESULT KRU_CALL GetObject(GUID id, IkruObject** object) override;
    HRESULT KRU_CALL EnumObjects(IkruQuery* query, IkruEnumID** ids) override;

// KRUHOST_RESERVED(5) defines Reserved5(), which passes on slot 5 and object number 0, the number
// used for the configuration. Slots 7, 12, 17, 20, 22 and 30 are absent below because they have
// named methods.
#define KRUHOST_RESERVED(n) \
    HRESULT KRU_CALL Reserved##n() override { return ReservedSlot(*this, kConfigurationFace, 0, n); }
    KRUHOST_RESERVED(3)
    KRUHOST_RESERVED(4)
    KRUHOST_RESERVED(5)
    KRUHOST_RESERVED(6)
    KRUHOST_RESERVED(8)
    KRUHOST_RESERVED(9)
    KRUHOST_RESERVED(10)
    KRUHOST_RESERVED(11)
    KRUHOST_RESERVED(13)
    KRUHOST_RESERVED(14)
    KRUHOST_RESERVED(15)
    KRUHOST_RESERVED(16)
    KRUHOST_RESERVED(18)
    KRUHOST_RESERVED(19)
    KRUHOST_RESERVED(21)
    KRUHOST_RESERVED(23)
    KRUHOST_RESERVED(24)
    KRUHOST_RESERVED(25)
    KRUHOST_RESERVED(26)
    KRUHOST_RESERVED(27)
    KRUHOST_RESERVED(28)
    KRUHOST_RESERVED(29)
#undef KRUHOST_RESERVED


private:
    // While database_ is set this answers false, whatever references the module has given back.
    bool Disposable() const override { return database_ == nullptr; }
};

}  // namespace kruhost
