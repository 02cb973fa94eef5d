#include "sync/synchronize.h"

#include "boards/take_configuration_snapshot.h"
#include "hostdb/checked.h"
#include "hostdb/ids.h"
#include "platform/winapi.h"
#include "sync/add_interface.h"
#include "sync/remove_object_tree.h"
#include "sync/throw_if_failed.h"

void Synchronize(IkruConfiguration* database) {
    // Refresh never gets here without a database; a direct caller gets the
    // code Refresh would give rather than a call through null.
    if (database == nullptr) ThrowResult(E_FAIL);

    OutputDebugStringA("PIXO KORU: Synchronizing to current config.\n");
    OutputDebugStringA("PIXO KORU: Removing current entries.\n");
    const KruPtr<IkruConfiguration> configuration(database);

    // A failure of any kind ends only the removal; the pass still adds and
    // commits.
    try {
        const KruPtr<IkruEnumID> existing = KruPtr<IkruEnumID>::Attach(FindExistingInterfaces(database));
        if (existing) {
            for (;;) {
                GUID id{};
                ULONG fetched = 0;
                if (ThrowIfFailed(existing->Next(1, &id, &fetched)) == S_FALSE) break;
                KruPtr<IkruObject> object;
                ThrowIfFailed(configuration->GetObject(id, object.put()));
                if (!object) continue;
                // A host failure inside one tree leaves that tree partly in
                // place; its code is not looked at and the next interface
                // object is still removed.
                (void)RemoveObjectTree(configuration, object, OnHostFailure::kReturnCode);
            }
        }
    } catch (...) {
        // The removal stage ends here, without a line.
    }

    OutputDebugStringA("PIXO KORU: Adding current config.\n");
    try {
        ConfigurationSnapshot snapshot;
        ThrowIfFailed(TakeConfigurationSnapshot(snapshot));
        for (const auto& entry : snapshot) {
            // Each board catches its own failures; its code is not looked at
            // and the next one is still added.
            (void)AddInterface(database, entry.second);
        }
    } catch (...) {
        OutputDebugStringA("PIXO KORU: Unknown error adding interfaces.\n");
    }

    // Whatever was removed and added up to a failure is stored; only this
    // failure leaves the pass.
    checked::Commit(configuration, /*flags=*/0);
    OutputDebugStringA("PIXO KORU: Finished adding interfaces.\n");
}

IkruEnumID* FindExistingInterfaces(IkruConfiguration* database) {
    if (database == nullptr) return nullptr;
    try {
        const KruPtr<IkruConfiguration> configuration(database);
        const KruPtr<IkruQuery> query = checked::CreateObjectQuery(configuration, InterfaceObjectType, 1, 0);
        checked::AddI32Term(query, kTagInterfaceMark, 1);
        KruPtr<IkruEnumID> ids = checked::EnumObjects(configuration, query.get());
        return ids.detach();
    } catch (...) {
        return nullptr;
    }
}
