#include "sync/add_interface.h"

#include <string>

#include "boards/model_table.h"
#include "hostdb/checked.h"
#include "hostdb/to_host_text.h"
#include "hostdb/ids.h"
#include "platform/winapi.h"
#include "sync/add_channels.h"
#include "sync/remove_object_tree.h"
#include "sync/strip_extension.h"
#include "sync/throw_if_failed.h"

namespace {

// The object behind kTagHardware reuses two tag numbers with meanings of its
// own.
constexpr KruTag kTagHardwareSerialNumber = 0x58C00012;
constexpr KruTag kTagHardwarePciId = 0x58C00010;

std::string DisplayName(const BoardRecord& record) {
    std::string name = ModelName(record.modelCode);
    name += " : ";
    name += record.interfaceName.empty() ? std::string("null") : StripExtension(record.interfaceName);
    return name;
}

}  // namespace

HRESULT AddInterface(IkruConfiguration* database, const BoardRecord& record) {
    const KruPtr<IkruConfiguration> configuration(database);
    KruPtr<IkruObject> object;
    // Only a marked interface object is found by the next pass's query.
    bool marked = false;
    try {
        ThrowIfNull(configuration);
        object = ThrowIfNull(checked::CreateInstance(configuration, InterfaceObjectType, 1));
        OutputDebugStringA("PIXO KORU: Adding interface\n");
        const std::string displayName = DisplayName(record);

        checked::SetString(object, kTagDisplayName, ToHostText(displayName).c_str());
        // The mark the next pass's query looks for.
        checked::SetI32(object, kTagInterfaceMark, 1);
        marked = true;
        checked::SetI32(object, kTagCreatedByExpert, 1);
        checked::SetU32(object, kTagRevision, record.revision);
        checked::SetU32(object, kTagModelCode, record.modelCode);
        checked::SetU32(object, kTagSerialNumber, record.serialNumber);
        checked::SetString(object, kTagInterfaceName, ToHostText(record.interfaceName).c_str());

        const KruPtr<IkruObject> hardware = ThrowIfNull(checked::GetReference(object, kTagHardware));
        checked::SetU32(hardware, kTagHardwareSerialNumber, record.serialNumber);
        checked::SetU32(hardware, kTagHardwarePciId, record.pciId);
        checked::Commit(hardware);

        // Reports its own failures; the interface object is stored either way.
        (void)AddChannels(database, object, record);
        checked::Commit(object);
        return S_OK;
    } catch (...) {
        // Unmarked, it would stay in the database for good.
        if (object && !marked) DiscardObjectTree(configuration, object);
        return E_FAIL;
    }
}
