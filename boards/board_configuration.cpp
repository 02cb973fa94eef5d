#include "boards/board_configuration.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "boards/board_map.h"
#include "boards/board_map_lock.h"
#include "boards/board_names.h"
#include "boards/interface_file_serial.h"
#include "boards/interface_name.h"
#include "boards/last_interface_record.h"
#include "boards/model_table.h"
#include "boards/naming_lines.h"
#include "platform/ktini.h"
#include "platform/pixo.h"
#include "platform/pixocfm.h"
#include "platform/winapi.h"

namespace {

const char kIniFileName[] = "\\pixoconf.ini";
const char kIniSection[] = "LastInterface";
const char kIniTagPrefix[] = "img";
// The section's list for 50 boards is under 2 KiB; this is the most the
// oldest Windows hands back from one section.
constexpr DWORD kRecordBufferSize = 32767;

// Whether the pass may change what other processes share: the map, the
// interface files and pixoconf.ini.
enum class SharedState { MayChange, LeaveAlone };

// The board list as far as it was read: whole only when the count was read
// and every serial number of the first kMaxBoards boards was read.
struct BoardList {
    std::vector<uint32_t> serialNumbers;
    bool whole = false;
};

BoardList ReadSerialNumbers(ImgStatus countStatus, uint32_t boardCount) {
    BoardList list;
    if (countStatus != 0) return list;
    const uint32_t enumerable = std::min(boardCount, BoardConfiguration::kMaxBoards);
    list.serialNumbers.reserve(enumerable);
    for (uint32_t index = 0; index < enumerable; ++index) {
        uint32_t serialNumber = 0;
        if (imgGetSerialNumber(index, &serialNumber) != 0) return list;
        list.serialNumbers.push_back(serialNumber);
    }
    list.whole = true;
    return list;
}

// Whether a board that was read gets an object: a board of a model the
// module passes over, or whose revision could not be read, is installed all
// the same (its entry stays, its type counts) but is not entered.
enum class BoardEntry { kEntered, kLeftOut };

struct BoardReading {
    BoardRecord record;  // without its name, which the namer gives
    BoardEntry entry = BoardEntry::kLeftOut;
};

// One board's PCI identifier and revision, and the model they classify.
BoardReading ReadBoardRecord(uint32_t serialNumber) {
    BoardReading reading;
    BoardRecord& board = reading.record;
    board.serialNumber = serialNumber;
    // The identifier is read whatever the status says: the model table
    // classifies what came back.
    (void)imgGetBoardPCIID(board.serialNumber, &board.pciId);
    const ImgStatus revisionStatus = imgGetBoardRevision(board.serialNumber, &board.revision);
    const BoardModel& boardModel = FindModelByPciId(board.pciId);
    board.modelCode = boardModel.modelCode;
    board.interfaceType = boardModel.interfaceType;
    const bool leftOut = IsPassedOverModel(board.modelCode) || revisionStatus != 0;
    reading.entry = leftOut ? BoardEntry::kLeftOut : BoardEntry::kEntered;
    return reading;
}

// The board's interface file opened once and used as the namer asks: its
// serial number brought up to date and saved when the pass may change it,
// unless the namer wants to know first whether it records another board.
FileOpen OpenInterfaceFileOf(const InstalledBoard& board, const std::string& fileName, FileUse use, SharedState shared,
                             const std::vector<InstalledBoard>& installed) {
    UniqueInterfaceFile file;
    if (imgrOpenInterfaceName(file.put(), fileName.c_str()) != 0) return FileOpen::kNotOpened;
    if (use != FileUse::kUpdate) {
        const std::optional<InterfaceFileOwner> owner = InterfaceFileOwnerOf(file.get());
        if (owner && RecordsAnotherBoard(*owner, board.serialNumber, installed)) return FileOpen::kRecordsAnother;
        if (use == FileUse::kInspect) return FileOpen::kOpened;
    }
    if (shared == SharedState::MayChange &&
        SetInterfaceFileSerial(file.get(), board.serialNumber, board.interfaceType)) {
        // A file not saved is brought up to date by the next pass.
        (void)imgrSaveInterface(file.get(), fileName.c_str());
    }
    return FileOpen::kOpened;
}

// The Windows directory, or false when it cannot be read or does not fit the
// driver's buffer; a partial directory would send the file elsewhere.
bool WindowsDirectory(std::string& directory) {
    char buffer[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    directory.assign(buffer, length);
    return true;
}

// The object starts empty and is written whole: the section lists exactly
// the boards of this pass, numbered by position.
void WriteLastInterfaceSection(const std::vector<BoardRecord>& boards) {
    UniqueIni ini(IniNew(0));
    if (!ini) return;
    std::string path;
    if (!WindowsDirectory(path)) return;
    path += kIniFileName;
    for (size_t k = 0; k < boards.size(); ++k) {
        const std::string tag = kIniTagPrefix + std::to_string(k);
        const std::string value = std::to_string(boards[k].serialNumber) + "," + boards[k].interfaceName;
        if (IniItemExists(ini.get(), kIniSection, tag.c_str())) {
            // The object is new: an item there is one this loop put.
            (void)IniRemoveItem(ini.get(), kIniSection, tag.c_str());
        }
        // A failed put or write leaves the section for the next pass.
        (void)IniPutString(ini.get(), kIniSection, tag.c_str(), value.c_str());
    }
    (void)IniWriteToFile(ini.get(), path.c_str());
}

// The last pass's record, read only when a board needs it. A section too
// long for the buffer is no record the pass can trust whole: none.
LastInterfaceRecord ReadLastInterfaceRecord() {
    std::string path;
    if (!WindowsDirectory(path)) return LastInterfaceRecord();
    path += kIniFileName;
    // Not cleared first: only the length the call reports is read, and
    // clearing 32 KiB would cost more than the rest of the read.
    const std::unique_ptr<char[]> list(new char[kRecordBufferSize]);
    const DWORD length = GetPrivateProfileSectionA(kIniSection, list.get(), kRecordBufferSize, path.c_str());
    if (length + 2 >= kRecordBufferSize) return LastInterfaceRecord();
    return LastInterfaceRecord(ProfileSectionValues(list.get(), length));
}

}  // namespace

void PruneMap(MapModel& model, const std::vector<uint32_t>& installed, MapWriter& writer) {
    const std::vector<std::string> doomed = model.Prune(installed);
    if (doomed.empty()) return;
    // A host that would not learn of the deletes keeps the stale values for
    // the next pass, which raises the flag and deletes them; their names are
    // free for this one all the same.
    if (RequestResourceExpertRun() == FlagRequest::kFailed) return;
    for (const std::string& value : doomed) {
        // A value left is pruned by the next pass; its name is free for this one.
        (void)writer.Delete(value);
    }
}

BoardConfiguration TakeStockOfBoards() {
    BoardConfiguration configuration;
    const ImgStatus countStatus = imgGetNumBoards(&configuration.boardCount);
    const BoardList list = ReadSerialNumbers(countStatus, configuration.boardCount);

    // Two hosts refreshing at once would hand one name to two boards.
    const BoardMapLock lock;
    BoardMap map = ReadBoardMap();
    MapWriter writer(map.configurationPath);
    MapModel model(std::move(map));
    const SharedState shared = lock.held() && model.known() ? SharedState::MayChange : SharedState::LeaveAlone;
    // Without the lock its own line has said so.
    if (lock.held() && !model.known()) OutputDebugStringA(kMapNotReadLine);

    // Before any name is decided, so that names of boards gone are free for
    // this pass. Boards past the table are installed too: their entries stay.
    const bool noBoards = countStatus == 0 && configuration.boardCount == 0;
    if (shared == SharedState::MayChange && list.whole && configuration.boardCount <= BoardConfiguration::kMaxBoards) {
        PruneMap(model, list.serialNumbers, writer);
    }
    if (noBoards) return configuration;

    // Every board's identifiers first: whether a file records another
    // installed board is known only once every board's type is.
    std::vector<BoardRecord> entered;
    std::vector<InstalledBoard> installed;
    installed.reserve(list.serialNumbers.size());
    for (const uint32_t serialNumber : list.serialNumbers) {
        BoardReading reading = ReadBoardRecord(serialNumber);
        installed.push_back(InstalledBoard{serialNumber, reading.record.interfaceType});
        if (reading.entry == BoardEntry::kEntered) entered.push_back(std::move(reading.record));
    }

    BoardNamer namer(model, installed, lock.held() ? MapAccess::kLocked : MapAccess::kNotLocked,
                     [&](const InstalledBoard& board, const std::string& fileName, FileUse use) {
                         return OpenInterfaceFileOf(board, fileName, use, shared, installed);
                     });
    std::vector<uint32_t> enteredSerials;
    enteredSerials.reserve(entered.size());
    for (const BoardRecord& board : entered) enteredSerials.push_back(board.serialNumber);
    if (namer.WantsRecord(enteredSerials)) namer.TakeBack(enteredSerials, ReadLastInterfaceRecord());
    for (BoardRecord& board : entered) {
        const BoardName name = namer.Name(board.serialNumber);
        if (name.store && shared == SharedState::MayChange) {
            // An entry not stored is named again by the next pass; the name
            // stays taken in this one.
            (void)writer.Store(board.serialNumber, *name.store);
        }
        board.interfaceName = name.interfaceName;
        configuration.boards.push_back(std::move(board));
    }

    if (list.whole && shared == SharedState::MayChange) WriteLastInterfaceSection(configuration.boards);
    return configuration;
}
