/*
 * Implements the calls a client makes on the configuration as a whole: creating queries, objects
 * and enumerators, finding and removing objects, and committing. The methods share one pattern:
 * the out pointer is cleared, the work runs as a body given to Dispatch, and a failed result goes
 * to HandOutAnyway with a way to produce a substitute. Because the clearing comes before Dispatch,
 * the caller finds null after a failure unless a substitute is handed out.
 */
#include "explorer/database/host_configuration.h"

#include <string>

#include "explorer/database/host_enum.h"
#include "explorer/database/host_object.h"
#include "explorer/database/host_query.h"
#include "explorer/database/text_format.h"

namespace kru::host {

namespace {

std::string IdArgument(REFGUID id) { return "id=" + FormatGuid(id); }

// The stray object a failing call hands out when the host is told to.
void HandOutStray(Database::Impl& database, IkruObject** out) {
    HostObject& stray = database.CreateStray();
    HandOut(out, stray, stray.face());
}

}  // namespace

HRESULT KRU_CALL HostConfiguration::CreateObjectQuery(GUID typeId, LONG arg1, LONG arg2, IkruQuery** query) {
    if (query) *query = nullptr;
    const HRESULT hr = Dispatch(
        *this, kConfigurationFace, "IkruConfiguration::CreateObjectQuery", KruSlot::Configuration::CreateObjectQuery, 0,
        [&] {
            return "type=" + FormatGuid(typeId) + " arg1=" + std::to_string(arg1) + " arg2=" + std::to_string(arg2);
        },
        [&] {
            if (query == nullptr) return Fail(E_POINTER, "no out pointer for the query");
            if (arg1 != 1 || arg2 != 0)
                return Fail(E_INVALIDARG, "the arguments must be 1 and 0, not " + std::to_string(arg1) + " and " +
                                              std::to_string(arg2));
            auto* made = new HostQuery(database_, typeId);
            HandOut(query, *made, made->face());
            return Ok();
        });
    // The substitute is a query of the requested type, built outside Dispatch because the body may
    // have returned before making one.
    if (FAILED(hr))
        HandOutAnyway(database_, query, [&] {
            auto* made = new HostQuery(database_, typeId);
            HandOut(query, *made, made->face());
        });
    return hr;
}

HRESULT KRU_CALL HostConfiguration::Commit(LONG flags, IUnknown** result) {
    if (result) *result = nullptr;
    const HRESULT hr = Dispatch(
        *this, kConfigurationFace, "IkruConfiguration::Commit", KruSlot::Configuration::Commit, 0,
        [&] { return "flags=" + std::to_string(flags); },
        [&] {
            if (result == nullptr) return Fail(E_POINTER, "no out pointer for the result");
            if (flags != 0) return Fail(E_INVALIDARG, "the flags must be 0, not " + std::to_string(flags));
            // The Outcome is returned as it is, so a refusal by CommitDatabase keeps its reason. A
            // success hands out this configuration itself, unless nullResultObjects leaves the
            // result null.
            Outcome outcome = database_->CommitDatabase();
            if (SUCCEEDED(outcome.hr) && !database_->options.nullResultObjects)
                HandOut(result, *this, static_cast<IUnknown*>(face()));
            return outcome;
        });
    if (FAILED(hr)) HandOutAnyway(database_, result, [&] { HandOut(result, *this, static_cast<IUnknown*>(face())); });
    return hr;
}

HRESULT KRU_CALL HostConfiguration::CreateInstance(GUID typeId, LONG arg, IkruObject** object) {
    if (object) *object = nullptr;
    const HRESULT hr = Dispatch(
        *this, kConfigurationFace, "IkruConfiguration::CreateInstance", KruSlot::Configuration::CreateInstance, 0,
        [&] { return "type=" + FormatGuid(typeId) + " arg=" + std::to_string(arg); },
        [&] {
            if (object == nullptr) return Fail(E_POINTER, "no out pointer for the object");
            if (arg != 1) return Fail(E_INVALIDARG, "the argument must be 1, not " + std::to_string(arg));
            if (SameGuid(typeId, GUID{})) return Fail(E_INVALIDARG, "no object type");
            // An interface object takes a second number for its hardware object.
            const uint32_t needed = SameGuid(typeId, InterfaceObjectType) ? 2 : 1;
            // nextNumber may be at most kMaxNumber when one number is needed and kMaxNumber - 1
            // when two are, so that the last pair is kMaxNumber - 1 and kMaxNumber. Testing before
            // Create keeps an interface object from being made without a number for its hardware.
            if (database_->nextNumber > Database::Impl::kMaxNumber + 1 - needed)
                return Fail(E_OUTOFMEMORY, "the database has no object numbers left");
            HostObject& made = database_->Create(typeId);
            HandOut(object, made, made.face());
            return Ok();
        });
    if (FAILED(hr)) HandOutAnyway(database_, object, [&] { HandOutStray(*database_, object); });
    return hr;
}

// The result pointer is checked first, so a call without one removes nothing. The substitute after
// a failure is the configuration itself, since there may be no found object to hand out.
HRESULT KRU_CALL HostConfiguration::RemoveObject(GUID id, IUnknown** result) {
    if (result) *result = nullptr;
    const HRESULT hr = Dispatch(
        *this, kConfigurationFace, "IkruConfiguration::RemoveObject", KruSlot::Configuration::RemoveObject, 0,
        [&] { return IdArgument(id); },
        [&] {
            if (result == nullptr) return Fail(E_POINTER, "no out pointer for the result");
            HostObject* found = database_->FindById(id);
            if (found == nullptr) return Fail(E_UNKNOWN_OBJECT, "no object with id " + FormatGuid(id));
            // Handed out before the removal so that the removed object
            // outlives it, as a client holding it would see.
            if (!database_->options.nullResultObjects) HandOut(result, *found, static_cast<IUnknown*>(found->face()));
            // With nullResultObjects set, the removal still happens and the client gets success
            // with a null result.
            database_->Remove(*found);
            return Ok();
        });
    if (FAILED(hr)) HandOutAnyway(database_, result, [&] { HandOut(result, *this, static_cast<IUnknown*>(face())); });
    return hr;
}

HRESULT KRU_CALL HostConfiguration::GetObject(GUID id, IkruObject** object) {
    if (object) *object = nullptr;
    const HRESULT hr = Dispatch(
        *this, kConfigurationFace, "IkruConfiguration::GetObject", KruSlot::Configuration::GetObject, 0,
        [&] { return IdArgument(id); },
        [&] {
            if (object == nullptr) return Fail(E_POINTER, "no out pointer for the object");
            HostObject* found = database_->FindById(id);
            if (found == nullptr) return Fail(E_UNKNOWN_OBJECT, "no object with id " + FormatGuid(id));
            HandOut(object, *found, found->face());
            return Ok();
        });
    // A failed lookup has no real object to offer, so the substitute is a stray one.
    if (FAILED(hr)) HandOutAnyway(database_, object, [&] { HandOutStray(*database_, object); });
    return hr;
}

HRESULT KRU_CALL HostConfiguration::EnumObjects(IkruQuery* query, IkruEnumID** ids) {
    if (ids) *ids = nullptr;
    const HRESULT hr = Dispatch(
        *this, kConfigurationFace, "IkruConfiguration::EnumObjects", KruSlot::Configuration::EnumObjects, 0,
        [&] {
            // This only describes the call, so it must cope with the null and foreign pointers
            // that the body refuses.
            if (query == nullptr) return std::string("query=null");
            return std::string(database_->queries.count(query) ? "query" : "query=foreign");
        },
        [&] {
            if (ids == nullptr) return Fail(E_POINTER, "no out pointer for the enumerator");
            if (query == nullptr) return Fail(E_POINTER, "no query");
            // The cast below is valid only for queries this host made. Membership is therefore
            // tested on the raw pointer before any member is read; a foreign implementation of
            // IkruQuery would have no type or terms.
            if (!database_->queries.count(query)) return Fail(E_INVALIDARG, "the query is not one of this database");
            const auto* ours = static_cast<const HostQuery*>(query);
            // The enumerator owns the list of ids selected now, so objects created or removed
            // later do not change what it returns.
            auto* made = new HostEnum(database_, database_->Select(ours->type, ours->terms));
            HandOut(ids, *made, made->face());
            return Ok();
        });
    if (FAILED(hr))
        HandOutAnyway(database_, ids, [&] {
            // An empty list, so a client that ignores the failure reads no ids: a Next for one id
            // then gives S_FALSE and a count of 0.
            auto* made = new HostEnum(database_, {});
            HandOut(ids, *made, made->face());
        });
    return hr;
}

}  // namespace kru::host
