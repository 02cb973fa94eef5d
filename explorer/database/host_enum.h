// An enumerator over the object ids a query selected.
#pragma once

#include <vector>

#include "explorer/database/database_impl.h"

namespace kru::host {

class HostEnum final : public HostComObject<IkruEnumID> {
public:
    HostEnum(Database::Impl* database, std::vector<GUID> ids);
    ~HostEnum() override;

    // S_OK when `count` ids were fetched, S_FALSE when fewer were left.
    HRESULT KRU_CALL Next(ULONG count, GUID* ids, ULONG* fetched) override;

private:
    bool Disposable() const override { return true; }

    std::vector<GUID> ids_;
    size_t next_ = 0;
};

}  // namespace kru::host
