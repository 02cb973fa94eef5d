#include "boards/board_configuration.h"

#include <algorithm>
#include <string>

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

// The first "img<n>" that no map value holds, stored for the board so that
// the next board of the same pass sees it taken.
std::string AssignNewName(uint32_t serialNumber) {
    std::string candidate = std::string(kNamePrefix) + "0";
    for (unsigned counter = 0; BoardConfiguration::IsInterfaceNameInUse(candidate);) {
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
    if (boardCount == 0) {
        PruneSerialMap(nullptr, 0);
        return;
    }

    uint32_t serialNumbers[kMaxBoards] = {};
    uint32_t readCount = 0;
    if (countStatus == 0) {
        const uint32_t enumerable = std::min(boardCount, kMaxBoards);
        while (readCount < enumerable && imgGetSerialNumber(readCount, &serialNumbers[readCount]) == 0) ++readCount;
    }

    // Before any lookup, so that names of boards gone are free for this pass.
    PruneSerialMap(serialNumbers, readCount);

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
        bool named = false;
        if (found) {
            UniqueInterfaceFile file;
            if (imgrOpenInterfaceName(file.put(), fileName.c_str()) == 0) {
                if (SetInterfaceFileSerial(file.get(), board.serialNumber, board.interfaceType)) {
                    imgrSaveInterface(file.get(), fileName.c_str());
                }
                board.interfaceName = fileName;
                named = true;
            } else {
                // The old name no longer counts as taken; the search may give
                // it back.
                StoreInterfaceName(board.serialNumber, "");
            }
        }
        if (!named) board.interfaceName = AssignNewName(board.serialNumber);
        boards.push_back(std::move(board));
    }

    WriteLastInterfaceSection(boards);
}

BoardConfiguration::~BoardConfiguration() = default;

std::vector<BoardRecord> BoardConfiguration::GetBoards() const { return boards; }
