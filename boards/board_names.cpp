#include "boards/board_names.h"

#include <algorithm>
#include <utility>

#include "boards/interface_name.h"
#include "boards/name_case.h"
#include "boards/stale_map_value.h"

namespace {

const char kNamePrefix[] = "img";
// The driver reads an entry through a 256-byte buffer: a longer one is no
// name it can use.
constexpr DWORD kEntryBufferSize = 256;

}  // namespace

MapModel::MapModel(BoardMap map) : read_(map.read), values_(std::move(map.values)), gone_(values_.size()) {
    entries_.reserve(values_.size());
    held_.reserve(values_.size());
    for (size_t index = 0; index < values_.size(); ++index) {
        // The registry holds one value of a name; the first read stays.
        entries_.emplace(FoldedName(values_[index].name), index);
        Hold(values_[index].text, +1);
    }
}

// Counts rather than flags, because several values can hold one text: with img0 and IMG0 both
// stored the count is 2, and dropping one still leaves the name taken. Erasing at zero lets Holds
// test mere presence.
void MapModel::Hold(const std::string& text, int change) {
    const std::string folded = FoldedName(text);
    if (change > 0) {
        ++held_[folded];
        return;
    }
    const auto it = held_.find(folded);
    if (it != held_.end() && --it->second == 0) held_.erase(it);
}

std::vector<std::string> MapModel::Prune(const std::vector<uint32_t>& installed) {
    std::vector<std::string> entryNames;
    entryNames.reserve(installed.size());
    for (uint32_t serialNumber : installed) entryNames.push_back(FoldedName(SerialValueName(serialNumber)));
    std::sort(entryNames.begin(), entryNames.end());
    std::vector<std::string> doomed;
    for (size_t index = 0; index < values_.size(); ++index) {
        if (gone_[index] || !IsStaleMapValue(values_[index].name, entryNames)) continue;
        doomed.push_back(values_[index].name);
        // Marked, not removed from the vector: entries_ stores positions, which an erase would
        // shift.
        gone_[index] = true;
        entries_.erase(FoldedName(values_[index].name));
        Hold(values_[index].text, -1);
    }
    return doomed;
}

std::optional<std::string> MapModel::StoredName(uint32_t serialNumber) const {
    const auto it = entries_.find(FoldedName(SerialValueName(serialNumber)));
    if (it == entries_.end() || values_[it->second].dataSize > kEntryBufferSize) return std::nullopt;
    return values_[it->second].text;
}

bool MapModel::Holds(const std::string& name) const { return held_.count(FoldedName(name)) != 0; }

void MapModel::SetEntry(uint32_t serialNumber, const std::string& name) {
    const std::string valueName = SerialValueName(serialNumber);
    const auto it = entries_.find(FoldedName(valueName));
    if (it == entries_.end()) {
        entries_.emplace(FoldedName(valueName), values_.size());
        values_.push_back(MapValue{valueName, name, static_cast<DWORD>(name.size() + 1)});
        gone_.push_back(false);
    } else {
        MapValue& entry = values_[it->second];
        // Released before the overwrite, while the old text is still there to find its count.
        Hold(entry.text, -1);
        entry.text = name;
        entry.dataSize = static_cast<DWORD>(name.size() + 1);
    }
    Hold(name, +1);
}

bool RecordsAnotherBoard(const InterfaceFileOwner& owner, uint32_t serialNumber,
                         const std::vector<InstalledBoard>& installed) {
    if (owner.serialNumber == serialNumber) return false;
    for (const InstalledBoard& board : installed) {
        if (board.serialNumber == owner.serialNumber && (board.interfaceType & owner.interfaceType) != 0) return true;
    }
    return false;
}

BoardNamer::BoardNamer(MapModel& model, std::vector<InstalledBoard> installed, MapAccess access,
                       OpenInterfaceFile openFile)
    : model_(model), installed_(std::move(installed)), access_(access), openFile_(std::move(openFile)) {}

FileOpen BoardNamer::Open(uint32_t serialNumber, const std::string& fileName, FileUse use) {
    const std::string folded = FoldedName(fileName);
    if (use != FileUse::kUpdate) {
        const auto known = othersFiles_.find(folded);
        if (known != othersFiles_.end() && known->second == serialNumber) return FileOpen::kRecordsAnother;
    }
    const auto board = std::find_if(installed_.begin(), installed_.end(),
                                    [&](const InstalledBoard& one) { return one.serialNumber == serialNumber; });
    const FileOpen opened =
        openFile_(board != installed_.end() ? *board : InstalledBoard{serialNumber, 0}, fileName, use);
    if (opened == FileOpen::kRecordsAnother) othersFiles_[folded] = serialNumber;
    return opened;
}

bool BoardNamer::WantsRecord(const std::vector<uint32_t>& serialNumbers) const {
    if (!model_.known() || access_ != MapAccess::kLocked) return false;
    for (uint32_t serialNumber : serialNumbers) {
        if (!model_.StoredName(serialNumber)) return true;
    }
    return false;
}

void BoardNamer::TakeBack(const std::vector<uint32_t>& serialNumbers, const LastInterfaceRecord& record) {
    if (!model_.known() || access_ != MapAccess::kLocked) return;
    for (uint32_t serialNumber : serialNumbers) {
        if (model_.StoredName(serialNumber) || takenBack_.count(serialNumber) != 0) continue;
        const std::optional<std::string> name = record.NameOf(serialNumber);
        if (!name || model_.Holds(*name) || TakenByAnother(*name, serialNumber)) continue;
        const std::string fileName = InterfaceFileName(*name);
        const FileOpen file = Open(serialNumber, fileName, FileUse::kUpdateUnlessAnother);
        if (file == FileOpen::kRecordsAnother) continue;
        Hand(*name, serialNumber);
        model_.SetEntry(serialNumber, *name);
        takenBack_.emplace(serialNumber,
                           BoardName{file == FileOpen::kOpened ? fileName : *name, *name, NameReason::kTakenBack});
    }
}

BoardName BoardNamer::Name(uint32_t serialNumber) {
    const auto taken = takenBack_.find(serialNumber);
    if (taken != takenBack_.end()) return taken->second;
    NameReason reason = model_.known() ? NameReason::kNoEntry : NameReason::kMapUnknown;
    if (model_.known()) {
        const std::optional<std::string> stored = model_.StoredName(serialNumber);
        // A name an earlier board of the pass holds (two entries with one
        // name) stays with that board: this one is named afresh, and that
        // board's file is not touched.
        if (stored && TakenByAnother(*stored, serialNumber)) {
            reason = NameReason::kHeldByAnother;
        } else if (stored) {
            const std::string fileName = InterfaceFileName(*stored);
            if (Open(serialNumber, fileName, FileUse::kUpdate) == FileOpen::kOpened) {
                Hand(*stored, serialNumber);
                return {fileName, std::nullopt, NameReason::kStored};
            }
            // The old name no longer counts as taken; the search may give it
            // back.
            model_.SetEntry(serialNumber, "");
            reason = NameReason::kFileDidNotOpen;
        }
    }
    if (access_ == MapAccess::kNotLocked && model_.known()) reason = NameReason::kLockNotHeld;
    const std::string name = FreeName(serialNumber);
    Hand(name, serialNumber);
    if (!model_.known()) return {name, std::nullopt, reason};
    model_.SetEntry(serialNumber, name);
    return {name, name, reason};
}

bool BoardNamer::TakenByAnother(const std::string& name, uint32_t serialNumber) const {
    const auto it = handed_.find(FoldedName(name));
    return it != handed_.end() && it->second != serialNumber;
}

std::string BoardNamer::FreeName(uint32_t serialNumber) {
    for (unsigned counter = 0;; ++counter) {
        const std::string candidate = kNamePrefix + std::to_string(counter);
        if (model_.Holds(candidate) || TakenByAnother(candidate, serialNumber)) continue;
        // A file that belongs to another board of this machine would be
        // that board's as soon as this name is stored; an unknown map opens
        // no file.
        if (model_.known() &&
            Open(serialNumber, InterfaceFileName(candidate), FileUse::kInspect) == FileOpen::kRecordsAnother) {
            continue;
        }
        return candidate;
    }
}

void BoardNamer::Hand(const std::string& name, uint32_t serialNumber) {
    // An existing holder stays; Name has already ruled out another board, so a name found here
    // belongs to this serial number.
    handed_.emplace(FoldedName(name), serialNumber);
}
