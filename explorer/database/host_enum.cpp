/*
 * Walks once through a fixed list of ids, and keeps each enumerator registered with its database
 * for as long as both exist.
 */
#include "explorer/database/host_enum.h"

#include <algorithm>
#include <string>
#include <utility>

namespace kru::host {

HostEnum::HostEnum(Database::Impl* database, std::vector<GUID> ids)
    : HostComObject(database, kEnumFace), ids_(std::move(ids)) {
    database_->transients.insert(this);
}

HostEnum::~HostEnum() {
    if (database_) database_->transients.erase(this);
}

HRESULT KRU_CALL HostEnum::Next(ULONG count, GUID* ids, ULONG* fetched) {
    if (fetched) *fetched = 0;
    return Dispatch(
        *this, kEnumFace, "IkruEnumID::Next", KruSlot::EnumID::Next, 0,
        [&] { return "count=" + std::to_string(count); },
        [&] {
            if (ids == nullptr && count > 0) return Fail(E_POINTER, "no array for the ids");
            // Only a request for one id may omit the count, because the return code then tells
            // whether it was fetched.
            if (fetched == nullptr && count != 1) return Fail(E_POINTER, "no fetched count for more than one id");
            // With five ids, next_ at 3 and a count of 4, two are copied, next_ becomes 5 and the
            // result is S_FALSE. A count of 0 gives S_OK.
            const size_t taken = std::min<size_t>(count, ids_.size() - next_);
            std::copy_n(ids_.begin() + static_cast<std::ptrdiff_t>(next_), taken, ids);
            next_ += taken;
            if (fetched) *fetched = static_cast<ULONG>(taken);
            return Ok(taken == count ? S_OK : S_FALSE);
        });
}

}  // namespace kru::host
