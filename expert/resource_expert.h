// ResourceExpert: the expert object the host creates through
// kruCreateResourceExpert.
//
// The host owns the object through COM reference counting (a plain count:
// the host calls on one thread). The database pointer is borrowed: the
// expert never adds or releases a reference on it. Refresh turns whatever a
// pass raises into a result code; nothing leaves the object as an exception.
#pragma once

#include "boards/board_record.h"
#include "boards/configuration_snapshot.h"
#include "expert/resource_expert_interface.h"
#include "hostdb/kru_ptr.h"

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

    // One synchronisation pass on `database` (sync/synchronize.cpp). Only a
    // failed closing commit leaves it, as a CkruException.
    void Synchronize();
    // The interface objects of earlier passes, with a reference for the
    // caller; null when any step fails.
    IkruEnumID* FindExistingInterfaces();
    // sync/add_interface.cpp, sync/add_channels.cpp: S_OK or E_FAIL, never throw.
    HRESULT AddInterface(const BoardRecord& record);
    HRESULT AddChannels(KruPtr<IkruObject>& interfaceObject, const BoardRecord& record);
    // boards/take_configuration_snapshot.cpp: 0, or E_FAIL with the
    // snapshot holding what was inserted before the failure.
    HRESULT TakeConfigurationSnapshot(ConfigurationSnapshot& snapshot);

    ULONG refCount;
    IkruConfiguration* database;
};
