// The checked host operations: each calls the host method of the same name,
// applies ThrowOnFailure with the method text "<Interface>::<Method>", the
// interface and its IID, and returns the out value. An out value the host
// filled in despite a failure is released while the exception unwinds.
// Returned IUnknown holders are for the caller to drop.
#pragma once

#include <string>
#include <vector>

#include "ids.h"
#include "kru_exception.h"
#include "kru_ptr.h"

namespace checked {

KruPtr<IkruQuery> CreateObjectQuery(const KruPtr<IkruConfiguration>& database, REFGUID typeId, LONG arg1, LONG arg2);
KruPtr<IUnknown> Commit(const KruPtr<IkruConfiguration>& database, LONG flags);
KruPtr<IkruObject> CreateInstance(const KruPtr<IkruConfiguration>& database, REFGUID typeId, LONG arg);
KruPtr<IUnknown> RemoveObject(const KruPtr<IkruConfiguration>& database, REFGUID objectId);
KruPtr<IkruEnumID> EnumObjects(const KruPtr<IkruConfiguration>& database, IkruQuery* query);

void AddI32Term(const KruPtr<IkruQuery>& query, KruTag tag, LONG value);

GUID GetID(const KruPtr<IkruObject>& object);
KruPtr<IUnknown> Commit(const KruPtr<IkruObject>& object);
void SetI32(const KruPtr<IkruObject>& object, KruTag tag, LONG value);
void SetU32(const KruPtr<IkruObject>& object, KruTag tag, ULONG value);
void SetString(const KruPtr<IkruObject>& object, KruTag tag, LPCWSTR text);
KruPtr<IkruObject> GetReference(const KruPtr<IkruObject>& object, KruTag tag);
void GetReferenceArray(const KruPtr<IkruObject>& object, KruTag tag, ULONG capacity, IkruObject** array, ULONG* count);
void AddToReferenceArray(const KruPtr<IkruObject>& object, KruTag tag, IkruObject* other);
void RemoveFromReferenceArray(const KruPtr<IkruObject>& object, KruTag tag, IkruObject* other);

}  // namespace checked
