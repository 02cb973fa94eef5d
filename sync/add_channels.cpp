#include "sync/add_channels.h"

#include <cstdio>
#include <optional>
#include <string>

#include "boards/model_table.h"
#include "hostdb/checked.h"
#include "hostdb/ids.h"
#include "hostdb/object_helpers.h"
#include "platform/pixocfm.h"
#include "platform/winapi.h"
#include "sync/channel_camera.h"
#include "sync/remove_object_tree.h"
#include "sync/throw_if_failed.h"

HRESULT AddChannels(IkruConfiguration* database, KruPtr<IkruObject>& interfaceObject, const BoardRecord& record) {
    HRESULT result = S_OK;
    UniqueInterfaceFile file;
    // Slot i holds channel i from its creation until it is linked.
    KruPtr<IkruObject> channels[kMaxChannels];

    // Taken before the first channel exists, so that a channel that cannot
    // be linked can always be removed again.
    const KruPtr<IkruConfiguration> configuration(database);

    OutputDebugStringA("PIXO KORU:     Adding channels to interface\n");
    try {
        ThrowIfNull(configuration);
        // A file that did not open is not read, even if the library handed
        // back a pointer; that pointer is still disposed.
        const bool opened = imgrOpenInterfaceName(file.put(), record.interfaceName.c_str()) == 0;
        if (!opened) OutputDebugStringA("PIXO KORU:     Failed to open interface\n");
        const InterfaceFile* readable = opened ? file.get() : nullptr;

        const uint32_t count = ChannelCount(record.modelCode);
        OutputDebugStringA("PIXO KORU:     Adding channels to interface\n");

        for (uint32_t i = 0; i < count; ++i) {
            // The channel index, the number the channel's display name and
            // kTagChannelIndex carry, so that the lines match the objects.
            char line[64];
            snprintf(line, sizeof line, "PIXO KORU:     Adding %u channel\n", static_cast<unsigned>(i));
            OutputDebugStringA(line);

            channels[i] = ThrowIfNull(checked::CreateInstance(configuration, ChannelObjectType, 1));
            std::optional<CameraInfo> camera;
            const std::string cameraText = CameraText(readable, i, camera);
            const std::string displayName = "Channel " + std::to_string(i) + " : " + cameraText;
            // A channel that cannot be named is still numbered and linked.
            (void)NameObject(channels[i], displayName);
            checked::SetU32(channels[i], kTagChannelIndex, i);
        }

        // Linking starts only once every channel exists.
        for (uint32_t i = 0; i < count; ++i) {
            OutputDebugStringA("PIXO KORU:     Adding channel to DB\n");
            // A link is all or nothing. A channel that could not be linked
            // would be found by no later pass: it goes again, and the others
            // are still linked.
            if (LinkObjects(interfaceObject, channels[i], OnHostFailure::kReturnCode) < 0) {
                DiscardObjectTree(configuration, channels[i]);
            }
            channels[i].reset();
        }
        file.reset();
    } catch (...) {
        OutputDebugStringA("PIXO KORU: Unknown error configuring channels\n");
        result = E_FAIL;
        file.reset();
        // The slots still held are the channels not linked yet.
        for (KruPtr<IkruObject>& channel : channels) {
            if (channel) DiscardObjectTree(configuration, channel);
            channel.reset();
        }
    }
    OutputDebugStringA("PIXO KORU: Finished adding channels\n");
    return result;
}
