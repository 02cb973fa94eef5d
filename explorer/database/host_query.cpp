/*
 * Enters a query in two sets of its database for its lifetime, and gathers the terms that narrow
 * it.
 */
#include "explorer/database/host_query.h"

#include <string>

namespace kru::host {

HostQuery::HostQuery(Database::Impl* database, REFGUID type) : HostComObject(database, kQueryFace), type(type) {
    database_->transients.insert(this);
    database_->queries.insert(face());
}

// With database_ null there are no sets to leave.
HostQuery::~HostQuery() {
    if (database_) {
        database_->transients.erase(this);
        database_->queries.erase(face());
    }
}

HRESULT KRU_CALL HostQuery::AddI32Term(KruTag tag, LONG value) {
    return Dispatch(
        *this, kQueryFace, "IkruQuery::AddI32Term", KruSlot::Query::AddI32Term, 0,
        [&] { return TagArgument(tag) + " value=" + std::to_string(value); },
        [&] {
            // A refused tag leaves terms as it was; a tag given twice is kept as two terms.
            Outcome kind = database_->CheckKind(tag, kKindI32);
            if (FAILED(kind.hr)) return kind;
            terms.emplace_back(tag, value);
            return Ok();
        });
}

}  // namespace kru::host
