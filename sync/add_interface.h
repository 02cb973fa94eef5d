// The interface object of one board, with its hardware object and channels.
#pragma once

#include "boards/board_record.h"
#include "hostdb/interfaces.h"

// S_OK or E_FAIL; never throws.
HRESULT AddInterface(IkruConfiguration* database, const BoardRecord& record);
