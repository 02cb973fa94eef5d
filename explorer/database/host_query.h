// A query over the objects of one type, narrowed by I32 terms; what
// EnumObjects selects is fixed when it is called.
#pragma once

#include <utility>
#include <vector>

#include "explorer/database/database_impl.h"

namespace kru::host {

class HostQuery final : public HostComObject<IkruQuery> {
public:
    HostQuery(Database::Impl* database, REFGUID type);
    ~HostQuery() override;

    HRESULT KRU_CALL AddI32Term(KruTag tag, LONG value) override;

    const GUID type;
    std::vector<std::pair<KruTag, int32_t>> terms;

private:
    bool Disposable() const override { return true; }
};

}  // namespace kru::host
