// The installed boards as one refresh sees them.
#pragma once

#include "boards/configuration_snapshot.h"
#include "platform/winapi.h"

// Fills snapshot with the installed boards by serial number: 0, or E_FAIL
// with the snapshot holding what was inserted before the failure. Never
// throws.
HRESULT TakeConfigurationSnapshot(ConfigurationSnapshot& snapshot);
