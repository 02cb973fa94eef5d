// The board-access stand-in's board list: fuzz input is the PIXO_BOARDS file.
//
// Promises checked: the count query never crashes; a list that does not
// parse fails the count query with count 0 and no boards; a list that parses
// answers every call from the list (the count, each board's serial number,
// PCI identifier and revision, the named failures).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "drivers/common/ini_text.h"
#include "drivers/pixo/board_list.h"
#include "platform/pixo.h"
#include "support.h"

using kru::drivers::IniDocument;
using kru::drivers::ParseIniText;
using kru::drivers::StandInBoard;
using kru::drivers::BoardList;
using kru::drivers::ParseBoardList;
using kru::fuzz::FuzzPath;
using kru::fuzz::FuzzWriteFile;

namespace {

constexpr uint32_t kMaxBoardsAsked = 64;
constexpr uint32_t kUntouched = 0xdeadbeef;

void CheckBoard(const BoardList& list, uint32_t index) {
    uint32_t serial = kUntouched;
    const ImgStatus status = imgGetSerialNumber(index, &serial);
    if (index >= list.boards.size()) {
        FUZZ_CHECK(status != 0 && serial == kUntouched);
        return;
    }
    const StandInBoard& board = list.boards[index];
    if (board.failSerial || !board.serial) {
        FUZZ_CHECK(status != 0 && serial == kUntouched);
        return;
    }
    FUZZ_CHECK(status == 0 && serial == *board.serial);
    // The per-serial calls answer for the first board with that serial.
    const StandInBoard* first = list.FindBySerial(serial);
    FUZZ_CHECK(first != nullptr);
    uint32_t pciId = kUntouched;
    const ImgStatus pciStatus = imgGetBoardPCIID(serial, &pciId);
    if (first->failPciId || !first->pciId) {
        FUZZ_CHECK(pciStatus != 0 && pciId == kUntouched);
    } else {
        FUZZ_CHECK(pciStatus == 0 && pciId == *first->pciId);
    }
    uint32_t revision = kUntouched;
    const ImgStatus revisionStatus = imgGetBoardRevision(serial, &revision);
    if (first->failRevision || !first->revision) {
        FUZZ_CHECK(revisionStatus != 0 && revision == kUntouched);
    } else {
        FUZZ_CHECK(revisionStatus == 0 && revision == *first->revision);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("PIXO_BOARDS", FuzzPath("boards.ini").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzWriteFile(FuzzPath("boards.ini"), text);

    IniDocument document;
    BoardList list;
    const bool parsed = ParseIniText(text, document).ok() && ParseBoardList(document, list);

    uint32_t count = kUntouched;
    const ImgStatus status = imgGetNumBoards(&count);
    if (!parsed) {
        FUZZ_CHECK(status != 0 && count == 0);
        list = BoardList();
    } else {
        FUZZ_CHECK((status == 0) == !list.failCount);
        FUZZ_CHECK(count == list.count);
    }
    const uint32_t asked = count < kMaxBoardsAsked ? count + 1 : kMaxBoardsAsked;
    for (uint32_t index = 0; index < asked; ++index) CheckBoard(list, index);
    return 0;
}
