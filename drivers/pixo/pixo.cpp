// The board-access stand-in: the boards of the list named by PIXO_BOARDS.
// The list is read afresh by every count query, as a driver rescans its bus;
// the per-board calls answer from the list read last. Like the driver it
// stands in for, it is called from one thread.
#include "platform/pixo.h"

#include "drivers/common/ini_file.h"
#include "drivers/pixo/board_list.h"
#include "platform/environment.h"
#include "platform/paths.h"

using kru::drivers::IniDocument;
using kru::drivers::LoadIniFile;
using kru::drivers::StandInBoard;
using kru::drivers::BoardList;
using kru::drivers::ParseBoardList;

namespace {

constexpr ImgStatus kSuccess = 0;
constexpr ImgStatus kFailure = 1;

bool g_haveList = false;
BoardList g_list;

// Unset (or empty) means no boards; an unreadable or unparsable list is a
// failure and leaves no boards either.
bool ReadBoardList(BoardList& list) {
    const auto path = kru::platform::GetEnv("PIXO_BOARDS");
    if (!path || path->empty()) {
        list = BoardList();
        return true;
    }
    IniDocument document;
    BoardList parsed;
    if (!LoadIniFile(kru::platform::NativePath(*path), document).ok() || !ParseBoardList(document, parsed)) {
        list = BoardList();
        return false;
    }
    list = std::move(parsed);
    return true;
}

const BoardList& CurrentList() {
    if (!g_haveList) {
        // A list that cannot be read leaves no boards; imgGetNumBoards
        // reports the failure when it reads the list itself.
        (void)ReadBoardList(g_list);
        g_haveList = true;
    }
    return g_list;
}

template <class Field>
ImgStatus ReadBoardValue(uint32_t serialNumber, uint32_t* out, Field field, bool StandInBoard::*fails) {
    if (out == nullptr) return kFailure;
    const StandInBoard* board = CurrentList().FindBySerial(serialNumber);
    if (board == nullptr || board->*fails || !(board->*field)) return kFailure;
    *out = *(board->*field);
    return kSuccess;
}

}  // namespace

extern "C" {

PIXO_API ImgStatus imgGetNumBoards(uint32_t* count) {
    try {
        if (count == nullptr) return kFailure;
        const bool read = ReadBoardList(g_list);
        g_haveList = true;
        *count = g_list.count;
        return (read && !g_list.failCount) ? kSuccess : kFailure;
    } catch (...) {
        return kFailure;
    }
}

PIXO_API ImgStatus imgGetSerialNumber(uint32_t boardIndex, uint32_t* serialNumber) {
    try {
        if (serialNumber == nullptr) return kFailure;
        const BoardList& list = CurrentList();
        if (boardIndex >= list.boards.size()) return kFailure;
        const StandInBoard& board = list.boards[boardIndex];
        if (board.failSerial || !board.serial) return kFailure;
        *serialNumber = *board.serial;
        return kSuccess;
    } catch (...) {
        return kFailure;
    }
}

PIXO_API ImgStatus imgGetBoardPCIID(uint32_t serialNumber, uint32_t* pciId) {
    try {
        return ReadBoardValue(serialNumber, pciId, &StandInBoard::pciId, &StandInBoard::failPciId);
    } catch (...) {
        return kFailure;
    }
}

PIXO_API ImgStatus imgGetBoardRevision(uint32_t serialNumber, uint32_t* revision) {
    try {
        return ReadBoardValue(serialNumber, revision, &StandInBoard::revision, &StandInBoard::failRevision);
    } catch (...) {
        return kFailure;
    }
}

}  // extern "C"
