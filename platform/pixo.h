// The board-access library (PIXO): how many boards are installed and what
// each one reports. Every call returns a status, 0 on success.
#pragma once

#include <cstdint>

#include "driver_api.h"

#ifdef PIXO_BUILD
#define PIXO_API KRU_DLL_EXPORT
#else
#define PIXO_API KRU_DLL_IMPORT
#endif

typedef int32_t ImgStatus;

extern "C" {
// Writes the count also when the status is a failure.
PIXO_API ImgStatus imgGetNumBoards(uint32_t* count);
PIXO_API ImgStatus imgGetSerialNumber(uint32_t boardIndex, uint32_t* serialNumber);
PIXO_API ImgStatus imgGetBoardPCIID(uint32_t serialNumber, uint32_t* pciId);
PIXO_API ImgStatus imgGetBoardRevision(uint32_t serialNumber, uint32_t* revision);
}
