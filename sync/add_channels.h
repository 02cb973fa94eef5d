// The channel objects of one interface object.
#pragma once

#include "boards/board_record.h"
#include "hostdb/interfaces.h"
#include "hostdb/kru_ptr.h"

// S_OK or E_FAIL; never throws.
HRESULT AddChannels(IkruConfiguration* database, KruPtr<IkruObject>& interfaceObject, const BoardRecord& record);
