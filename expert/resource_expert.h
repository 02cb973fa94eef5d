// ResourceExpert: the expert object the host creates through
// kruCreateResourceExpert.
//
// The host owns the object through COM reference counting (a plain count:
// the host calls on one thread). The database pointer is borrowed: the
// expert never adds or releases a reference on it. Refresh turns whatever a
// pass raises into a result code; nothing leaves the object as an exception.
// The pass itself is sync/'s Synchronize over the lent database.
#pragma once

#include "expert/resource_expert_interface.h"

class ResourceExpert : public IkruResourceExpert {
public:
    ResourceExpert();

    HRESULT KRU_CALL QueryInterface(REFIID iid, void** object) override;
    ULONG KRU_CALL AddRef() override;
    ULONG KRU_CALL Release() override;
    HRESULT KRU_CALL SetConfiguration(IkruConfiguration* database, LONG reserved) override;
    HRESULT KRU_CALL Notify4(LONG a) override;
    HRESULT KRU_CALL Notify5(LONG a, LONG b) override;
    HRESULT KRU_CALL Notify6(LONG a, LONG b) override;
    HRESULT KRU_CALL Notify7(LONG a, LONG b, LONG c) override;
    HRESULT KRU_CALL Refresh(void* target, LONG kind) override;
    virtual ~ResourceExpert();

    ULONG refCount;
    IkruConfiguration* database;
};
