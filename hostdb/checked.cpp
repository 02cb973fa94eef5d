/*
 * Turns host calls that report failure by result code into calls that throw. Each wrapper passes a
 * lambda to Invoke, which checks the holder, makes the call and hands the result to ThrowOnFailure
 * with the method text and interface id. Out values live in local holders, so they reach the
 * caller only after the check has passed.
 */
#include "hostdb/checked.h"

namespace checked {

namespace {

// These overloads pick the id from the pointer's static type and never read the pointer, so a null
// one works too. Calling Invoke on a further interface needs an overload here.
const IID& InterfaceId(const IkruConfiguration*) { return IID_IkruConfiguration; }
const IID& InterfaceId(const IkruQuery*) { return IID_IkruQuery; }
const IID& InterfaceId(const IkruObject*) { return IID_IkruObject; }

// Calls the host method through `call` on the holder's interface and applies
// the checked-call rule. An empty holder has no method to call; it fails as
// a host would with a bad pointer rather than crashing.
template <class I, class Call>
void Invoke(const KruPtr<I>& holder, const char* method, Call&& call) {
    I* target = holder.get();
    // With no interface to ask, the exception carries just the method text, the id and E_POINTER;
    // its constructor returns before looking for an error object.
    if (target == nullptr) throw CkruException(method, nullptr, InterfaceId(target), E_POINTER);
    // Any code of 0 or more counts as success, so S_FALSE passes and is not reported to the
    // caller. The error object belongs to the thread, so no other host call should come between
    // the failure and this check.
    ThrowOnFailure(call(target), method, target, InterfaceId(target));
}

}  // namespace

KruPtr<IkruQuery> CreateObjectQuery(const KruPtr<IkruConfiguration>& database, REFGUID typeId, LONG arg1, LONG arg2) {
    KruPtr<IkruQuery> query;
    Invoke(database, "IkruConfiguration::CreateObjectQuery",
           [&](IkruConfiguration* db) { return db->CreateObjectQuery(typeId, arg1, arg2, query.put()); });
    return query;
}

KruPtr<IUnknown> Commit(const KruPtr<IkruConfiguration>& database, LONG flags) {
    KruPtr<IUnknown> result;
    Invoke(database, "IkruConfiguration::Commit",
           [&](IkruConfiguration* db) { return db->Commit(flags, result.put()); });
    return result;
}

KruPtr<IkruObject> CreateInstance(const KruPtr<IkruConfiguration>& database, REFGUID typeId, LONG arg) {
    KruPtr<IkruObject> object;
    Invoke(database, "IkruConfiguration::CreateInstance",
           [&](IkruConfiguration* db) { return db->CreateInstance(typeId, arg, object.put()); });
    return object;
}

KruPtr<IUnknown> RemoveObject(const KruPtr<IkruConfiguration>& database, REFGUID objectId) {
    KruPtr<IUnknown> result;
    Invoke(database, "IkruConfiguration::RemoveObject",
           [&](IkruConfiguration* db) { return db->RemoveObject(objectId, result.put()); });
    return result;
}

// The query is a bare pointer lent for the call and is not checked here; only an empty database
// holder is caught before the host is reached.
KruPtr<IkruEnumID> EnumObjects(const KruPtr<IkruConfiguration>& database, IkruQuery* query) {
    KruPtr<IkruEnumID> ids;
    Invoke(database, "IkruConfiguration::EnumObjects",
           [&](IkruConfiguration* db) { return db->EnumObjects(query, ids.put()); });
    return ids;
}

void AddI32Term(const KruPtr<IkruQuery>& query, KruTag tag, LONG value) {
    Invoke(query, "IkruQuery::AddI32Term", [&](IkruQuery* q) { return q->AddI32Term(tag, value); });
}

GUID GetID(const KruPtr<IkruObject>& object) {
    GUID id = {};
    Invoke(object, "IkruObject::GetID", [&](IkruObject* o) { return o->GetID(&id); });
    return id;
}

// Shares its name with the database commit; the holder's type picks the overload, and the method
// text tells the two apart in an exception.
KruPtr<IUnknown> Commit(const KruPtr<IkruObject>& object) {
    KruPtr<IUnknown> result;
    Invoke(object, "IkruObject::Commit", [&](IkruObject* o) { return o->Commit(result.put()); });
    return result;
}

// The tag's kind is not compared with the setter: 0x58C00010, an unsigned tag, would reach the
// host's SetI32 unchanged.
void SetI32(const KruPtr<IkruObject>& object, KruTag tag, LONG value) {
    Invoke(object, "IkruObject::SetI32", [&](IkruObject* o) { return o->SetI32(tag, value); });
}

void SetU32(const KruPtr<IkruObject>& object, KruTag tag, ULONG value) {
    Invoke(object, "IkruObject::SetU32", [&](IkruObject* o) { return o->SetU32(tag, value); });
}

void SetString(const KruPtr<IkruObject>& object, KruTag tag, LPCWSTR text) {
    Invoke(object, "IkruObject::SetString", [&](IkruObject* o) { return o->SetString(tag, text); });
}

// If the host succeeds without setting an object, the holder comes back empty, and a checked call
// on it then throws E_POINTER.
KruPtr<IkruObject> GetReference(const KruPtr<IkruObject>& object, KruTag tag) {
    KruPtr<IkruObject> referenced;
    Invoke(object, "IkruObject::GetReference", [&](IkruObject* o) { return o->GetReference(tag, referenced.put()); });
    return referenced;
}

// The array stays in the caller's hands, unlike the other out values: each filled entry carries a
// reference the caller must release. For an array of three, capacity 0 with a null array sets
// count to 3; a second call with capacity 2 fills two entries and sets count to 2.
void GetReferenceArray(const KruPtr<IkruObject>& object, KruTag tag, ULONG capacity, IkruObject** array, ULONG* count) {
    Invoke(object, "IkruObject::GetReferenceArray",
           [&](IkruObject* o) { return o->GetReferenceArray(tag, capacity, array, count); });
}

void AddToReferenceArray(const KruPtr<IkruObject>& object, KruTag tag, IkruObject* other) {
    Invoke(object, "IkruObject::AddToReferenceArray",
           [&](IkruObject* o) { return o->AddToReferenceArray(tag, other); });
}

// The other object is lent for the call, so the caller keeps its own reference and still has to
// release it.
void RemoveFromReferenceArray(const KruPtr<IkruObject>& object, KruTag tag, IkruObject* other) {
    Invoke(object, "IkruObject::RemoveFromReferenceArray",
           [&](IkruObject* o) { return o->RemoveFromReferenceArray(tag, other); });
}

}  // namespace checked
