#include "explorer/consolux/name_replay.h"

#include <cstring>
#include <optional>

#include "boards/last_interface_record.h"
#include "boards/model_table.h"
#include "boards/naming_lines.h"
#include "drivers/common/ini_text.h"
#include "drivers/pixocfm/interface_text.h"

namespace kru::consolux {

namespace {

const char kLastInterfaceSection[] = "LastInterface";

// A line of the module's as the host reads it: without its line end.
bool IsLine(const std::string& line, const char* withLineEnd) {
    const size_t length = std::strlen(withLineEnd) - 1;
    return line.size() == length && line.compare(0, length, withLineEnd, length) == 0;
}

MapValue ValueOf(const kru::regtext::Value& value) {
    const char* text = reinterpret_cast<const char*>(value.data.data());
    const void* zero = std::memchr(text, 0, value.data.size());
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : value.data.size();
    return MapValue{value.name, std::string(text, length), static_cast<DWORD>(value.data.size())};
}

// What the interface file records, as the configuration-file library would
// open it; nullopt when it would not open.
std::optional<InterfaceFileOwner> FileOwner(const MachineView& before, const std::string& fileName) {
    for (const auto& [name, bytes] : before.dataFiles) {
        if (!kru::regtext::NamesEqual(name, fileName)) continue;
        drivers::IniDocument document;
        InterfaceDescription description{};
        InterfaceSecondary secondary{};
        if (!drivers::ParseIniText(bytes, document).ok() ||
            !drivers::ReadInterfaceFields(document, description, secondary)) {
            return std::nullopt;
        }
        return InterfaceFileOwner{description.interfaceType, description.serialNumber};
    }
    return std::nullopt;
}

LastInterfaceRecord RecordOf(const MachineView& before) {
    drivers::IniDocument document;
    if (!before.pixoconf || !drivers::ParseIniText(*before.pixoconf, document).ok()) return LastInterfaceRecord();
    std::vector<std::string> values;
    for (const auto& item : document.Items(kLastInterfaceSection)) values.push_back(item.second);
    return LastInterfaceRecord(values);
}

}  // namespace

ReplayPass PassOfLines(const std::vector<std::string>& debugLines) {
    ReplayPass pass;
    for (const std::string& line : debugLines) {
        if (IsLine(line, kMapNotReadLine)) pass.mapRead = false;
        if (IsLine(line, kWithoutLockLine)) pass.locked = false;
    }
    return pass;
}

std::vector<BoardName> ReplayNames(const MachineView& before, const std::vector<ReplayBoard>& boards,
                                   const ReplayPass& pass) {
    BoardMap map;
    map.read = pass.mapRead ? MapRead::Whole : MapRead::Failed;
    for (const kru::regtext::Value& value : before.configurationValues) map.values.push_back(ValueOf(value));
    MapModel model(std::move(map));
    std::vector<InstalledBoard> installed;
    std::vector<uint32_t> serials;
    for (const ReplayBoard& board : boards) {
        installed.push_back({board.serial, FindModelByCode(board.modelCode).interfaceType});
        serials.push_back(board.serial);
    }
    // Boards the module passed over are not among them: their entries go
    // in the replay, where the module kept them.
    if (pass.mapRead && pass.locked) (void)model.Prune(serials);
    BoardNamer namer(model, installed, pass.locked ? MapAccess::kLocked : MapAccess::kNotLocked,
                     [&](const InstalledBoard& board, const std::string& fileName, FileUse use) {
                         const std::optional<InterfaceFileOwner> owner = FileOwner(before, fileName);
                         if (!owner) return FileOpen::kNotOpened;
                         if (use != FileUse::kUpdate && RecordsAnotherBoard(*owner, board.serialNumber, installed)) {
                             return FileOpen::kRecordsAnother;
                         }
                         return FileOpen::kOpened;
                     });
    if (namer.WantsRecord(serials)) namer.TakeBack(serials, RecordOf(before));
    std::vector<BoardName> names;
    names.reserve(boards.size());
    for (const ReplayBoard& board : boards) names.push_back(namer.Name(board.serial));
    return names;
}

}  // namespace kru::consolux
