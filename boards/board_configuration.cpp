#include "boards/board_configuration.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "boards/board_map_lock.h"
#include "boards/interface_file_serial.h"
#include "boards/model_table.h"
#include "platform/ktini.h"
#include "platform/owners.h"
#include "platform/pixo.h"
#include "platform/pixocfm.h"
#include "platform/winapi.h"

namespace {

const char kInterfaceFileExtension[] = ".iid";
const char kNamePrefix[] = "img";
const char kIniFileName[] = "\\pixoconf.ini";
const char kIniSection[] = "LastInterface";

// The names handed to the boards of this pass, with the serial number each
// went to. A name handed to one board is taken for every other board of the
// pass, also when the map could not be read or written; the serial number
// that the board list reports twice finds its own name free again.
class PassNames {
public:
    bool TakenByAnother(const std::string& name, uint32_t serialNumber) const {
        for (const auto& [handed, owner] : handed_) {
            if (handed == name && owner != serialNumber) return true;
        }
        return false;
    }
    void Hand(const std::string& name, uint32_t serialNumber) { handed_.emplace_back(name, serialNumber); }

private:
    std::vector<std::pair<std::string, uint32_t>> handed_;
};

// The first "img<n>" that no map value holds and no other board of the pass
// was given, stored for the board so that the next board of the same pass
// sees it taken.
std::string AssignNewName(uint32_t serialNumber, const PassNames& names) {
    std::string candidate = std::string(kNamePrefix) + "0";
    for (unsigned counter = 0; BoardConfiguration::IsInterfaceNameInUse(candidate) ||
                               names.TakenByAnother(candidate, serialNumber);) {
        ++counter;
        candidate = kNamePrefix + std::to_string(counter);
    }
    BoardConfiguration::StoreInterfaceName(serialNumber, candidate);
    return candidate;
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
        const std::string tag = kNamePrefix + std::to_string(k);
        const std::string value = std::to_string(boards[k].serialNumber) + "," + boards[k].interfaceName;
        if (IniItemExists(ini.get(), kIniSection, tag.c_str())) IniRemoveItem(ini.get(), kIniSection, tag.c_str());
        IniPutString(ini.get(), kIniSection, tag.c_str(), value.c_str());
    }
    IniWriteToFile(ini.get(), path.c_str());
}

}  // namespace

BoardConfiguration::BoardConfiguration() {
    const ImgStatus countStatus = imgGetNumBoards(&boardCount);
    // Two hosts refreshing at once would hand one name to two boards.
    const BoardMapLock lock;
    if (countStatus == 0 && boardCount == 0) {
        PruneSerialMap(nullptr, 0);
        return;
    }

    // The list of installed boards is whole only when the count was read and
    // every serial number was read. Without a whole list nothing is pruned
    // and pixoconf.ini is left as it is: the boards not read keep their
    // entries, and with them their names.
    uint32_t serialNumbers[kMaxBoards] = {};
    uint32_t readCount = 0;
    bool allRead = false;
    if (countStatus == 0) {
        const uint32_t enumerable = std::min(boardCount, kMaxBoards);
        while (readCount < enumerable && imgGetSerialNumber(readCount, &serialNumbers[readCount]) == 0) ++readCount;
        allRead = readCount == enumerable;
    }

    // Before any lookup, so that names of boards gone are free for this pass.
    // Boards past the table are installed too: their entries stay.
    if (allRead && boardCount <= kMaxBoards) PruneSerialMap(serialNumbers, readCount);

    PassNames names;
    for (uint32_t index = 0; index < readCount; ++index) {
        BoardRecord board;
        board.serialNumber = serialNumbers[index];
        imgGetBoardPCIID(board.serialNumber, &board.pciId);
        const ImgStatus revisionStatus = imgGetBoardRevision(board.serialNumber, &board.revision);
        const BoardModel& model = FindModelByPciId(board.pciId);
        board.modelCode = model.modelCode;
        board.interfaceType = model.interfaceType;
        if (IsPassedOverModel(board.modelCode) || revisionStatus != 0) continue;

        std::string storedName;
        const bool found = LookupInterfaceName(board.serialNumber, storedName);
        const std::string fileName = storedName + kInterfaceFileExtension;
        std::string name;
        bool named = false;
        // A name an earlier board of the pass holds (two entries with one
        // name) stays with that board: this one is named afresh, and that
        // board's file is not touched.
        if (found && !names.TakenByAnother(storedName, board.serialNumber)) {
            UniqueInterfaceFile file;
            if (imgrOpenInterfaceName(file.put(), fileName.c_str()) == 0) {
                if (SetInterfaceFileSerial(file.get(), board.serialNumber, board.interfaceType)) {
                    imgrSaveInterface(file.get(), fileName.c_str());
                }
                board.interfaceName = fileName;
                name = storedName;
                named = true;
            } else {
                // The old name no longer counts as taken; the search may give
                // it back.
                StoreInterfaceName(board.serialNumber, "");
            }
        }
        if (!named) {
            name = AssignNewName(board.serialNumber, names);
            board.interfaceName = name;
        }
        names.Hand(name, board.serialNumber);
        boards.push_back(std::move(board));
    }

    if (allRead) WriteLastInterfaceSection(boards);
}

BoardConfiguration::~BoardConfiguration() = default;

std::vector<BoardRecord> BoardConfiguration::GetBoards() const { return boards; }
