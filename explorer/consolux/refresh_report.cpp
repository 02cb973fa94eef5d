#include "explorer/consolux/refresh_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "drivers/common/ini_text.h"
#include "boards/interface_name.h"
#include "explorer/consolux/lacking_value.h"
#include "explorer/consolux/name_replay.h"
#include "explorer/consolux/object_tree.h"
#include "explorer/consolux/result_text.h"
#include "explorer/database/host_result_names.h"
#include "explorer/database/text_format.h"
#include "hostdb/ids.h"
#include "platform/environment.h"
#include "platform/reg_text.h"

namespace kru::consolux {

namespace {

using kru::host::ObjectView;
using json = nlohmann::ordered_json;

// Version 2 names the serial number serialNumber, as every document does.
constexpr int kRefreshDocumentVersion = 2;

// The lines of the module that open a board's part of the pass and the
// lines that end the part of every board.
const char kBoardStart[] = "PIXO KORU: Adding interface";
const char* const kPassEnd[] = {"PIXO KORU: Finished adding interfaces.",
                                "PIXO KORU: Unknown error adding interfaces."};

// The hardware object reuses two tag numbers with meanings of its own.
constexpr KruTag kTagHardwareSerial = kTagChannelIndex;
// On an interface object this same tag number is the board's serial number, so the object handed
// to PropertyU32 decides what the value means. Use these two tags only on a hardware object.
constexpr KruTag kTagHardwarePciId = kTagSerialNumber;

// What the map held for the board before the refresh, as the module reads
// it ("sn %x", value names without regard to letter case).
std::optional<std::string> HeldName(const MachineView& before, uint32_t serial) {
    const std::string entry = SerialValueName(serial);
    for (const kru::regtext::Value& value : before.configurationValues) {
        if (!kru::regtext::NamesEqual(value.name, entry)) continue;
        const std::string text(value.data.begin(), value.data.end());
        return text.substr(0, text.find('\0'));
    }
    return std::nullopt;
}

NameSource SourceOf(NameReason reason) {
    switch (reason) {
    case NameReason::kStored: return NameSource::kStored;
    case NameReason::kTakenBack: return NameSource::kTakenBack;
    case NameReason::kHeldByAnother:
    case NameReason::kFileDidNotOpen: return NameSource::kRenamed;
    case NameReason::kNoEntry: return NameSource::kNew;
    case NameReason::kMapUnknown:
    case NameReason::kLockNotHeld: break;
    }
    return NameSource::kPassOnly;
}

// The sentence behind the module's reason for the name.
std::string ReasonText(const BoardName& name, const std::optional<std::string>& held) {
    const std::string bare = InterfaceNameOf(name.interfaceName);
    const std::string heldName = held ? *held : std::string();
    switch (name.reason) {
    case NameReason::kStored: return "the map held " + bare + " and " + name.interfaceName + " opened";
    case NameReason::kTakenBack:
        return "no usable map entry: pixoconf.ini's LastInterface section gave " + bare + " back" +
               (IsInterfaceFileName(name.interfaceName) ? " and " + name.interfaceName + " opened" : "");
    case NameReason::kHeldByAnother: return "the map held " + heldName + ", which another board holds: named afresh";
    case NameReason::kFileDidNotOpen:
        return "the map held " + (heldName.empty() ? std::string("an empty name") : heldName) + ", whose " +
               InterfaceFileName(heldName) + " did not open: named afresh";
    case NameReason::kNoEntry:
        return held ? "no usable map entry (too long for the driver): the first free name"
                    : "no map entry: the first free name";
    case NameReason::kMapUnknown: return "the map could not be read: a name of this refresh only";
    case NameReason::kLockNotHeld: return "without the board map lock: a name of this refresh only";
    }
    return "";
}

const char kFaultedPass[] =
    " (as the machine before the refresh gives it: a registry fault injected in the refresh may have changed what "
    "the module read)";

// Each board's name and reason as the module's naming, replayed over the
// machine before the refresh, gives them; where the replay does not give
// the module's name, the report says it cannot know why.
void NameTheSources(std::vector<BoardReport>& boards, const MachineView& before,
                    const std::vector<std::string>& lines) {
    std::vector<ReplayBoard> replayed;
    for (const BoardReport& board : boards) {
        if (board.serial && board.interfaceName) replayed.push_back({*board.serial, board.modelCode.value_or(0)});
    }
    const std::vector<BoardName> names = ReplayNames(before, replayed, PassOfLines(lines));
    // The native registry's fault knob, which the module's calls met.
    const std::optional<std::string> knob = kru::platform::GetEnv("KRU_REGISTRY_FAIL");
    const bool faulted = knob && !knob->empty();
    size_t next = 0;
    for (BoardReport& board : boards) {
        if (!board.serial || !board.interfaceName) {
            board.nameSource = NameSource::kUnknown;
            board.nameReason = "the interface object lacks the board's serial number or interface name";
            continue;
        }
        const BoardName& name = names[next++];
        if (name.interfaceName != *board.interfaceName) {
            board.nameSource = NameSource::kUnknown;
            board.nameReason = "the module's naming over the machine as it was before the refresh gives " +
                               name.interfaceName +
                               ": something changed under the refresh (another program, or a fault injected in it)";
            continue;
        }
        board.nameSource = SourceOf(name.reason);
        board.nameReason = ReasonText(name, HeldName(before, *board.serial));
        if (faulted) board.nameReason += kFaultedPass;
    }
}

bool IsPassEnd(const std::string& line) {
    for (const char* end : kPassEnd) {
        // The whole line has to match, so a line that merely contains one of these texts does not
        // end the boards' part.
        if (line == end) return true;
    }
    return false;
}

// Splits the lines into the pass's own lines before the first board, one
// group per board, and the pass's lines after the last.
void GroupLines(const std::vector<std::string>& lines, RefreshReport& report,
                std::vector<std::vector<std::string>>& groups) {
    // Once set, this flag sends lines to the list after the boards until another board starts. For
    // the lines A, start, B, end, C the result is A before the boards, a group of start and B,
    // then end and C after them.
    bool after = false;
    for (const std::string& line : lines) {
        if (line == kBoardStart) {
            // The start line itself becomes the first line of the new group, since it falls
            // through to the filing below.
            groups.emplace_back();
            after = false;
        } else if (IsPassEnd(line)) {
            after = true;
        }
        // The flag is tested after the line has been classified, so an end line is filed with the
        // lines that follow it and not with the last board. That also holds when no board was
        // started at all.
        if (after) {
            report.linesAfterBoards.push_back(line);
        } else if (groups.empty()) {
            report.linesBeforeBoards.push_back(line);
        } else {
            groups.back().push_back(line);
        }
    }
}

std::optional<uint32_t> IniNumber(const drivers::IniDocument& document, const char* key) {
    const std::string* text = document.Find("interface", key);
    uint32_t value = 0;
    // A missing key and a value that is not a number both give nothing; the report does not tell
    // them apart.
    if (text == nullptr || !drivers::ParseIniNumber(*text, value)) return std::nullopt;
    return value;
}

FileChange DescribeFile(const std::string& name, const std::optional<std::string>& before, const std::string& after) {
    FileChange change;
    change.name = name;
    // No text from before means the file is new, and its serialBefore and serialCopyBefore stay
    // empty.
    change.created = !before;
    drivers::IniDocument document;
    // A text that does not parse leaves its numbers empty, but the file is still reported as
    // saved.
    if (drivers::ParseIniText(after, document).ok()) {
        change.serial = IniNumber(document, "serial");
        change.serialCopy = IniNumber(document, "serial_copy");
    }
    if (before && drivers::ParseIniText(*before, document).ok()) {
        change.serialBefore = IniNumber(document, "serial");
        change.serialCopyBefore = IniNumber(document, "serial_copy");
    }
    return change;
}

std::set<uint32_t> Numbers(const std::vector<ObjectView>& objects) {
    std::set<uint32_t> numbers;
    // Only the numbers matter here: the sets answer whether an object of one reading is also in
    // the other.
    for (const ObjectView& object : objects) numbers.insert(object.number);
    return numbers;
}

}  // namespace

const char* NameSourceWord(NameSource source) {
    switch (source) {
    case NameSource::kStored: return "stored";
    case NameSource::kRenamed: return "renamed";
    case NameSource::kNew: return "new";
    case NameSource::kTakenBack: return "takenBack";
    case NameSource::kPassOnly: return "passOnly";
    case NameSource::kUnknown: break;
    }
    return "unknown";
}

RefreshReport BuildRefreshReport(const MachineView& before, const MachineView& after,
                                 const std::vector<std::string>& debugLines, HRESULT result) {
    RefreshReport report;
    report.result = result;

    const std::set<uint32_t> numbersBefore = Numbers(before.objects);
    const std::set<uint32_t> numbersAfter = Numbers(after.objects);
    for (const ObjectView& object : before.objects) {
        if (numbersAfter.count(object.number) == 0) report.objectsRemoved.push_back(object);
    }
    std::map<uint32_t, const ObjectView*> added;
    for (const ObjectView& object : after.objects) {
        if (numbersBefore.count(object.number) != 0) continue;
        report.objectsAdded.push_back(object);
        added[object.number] = &object;
    }
    report.documentWritten = after.databaseDocument && after.databaseDocument != before.databaseDocument;

    // The boards in the module's order: the interface objects it made, by
    // creation order.
    std::vector<std::vector<std::string>> groups;
    GroupLines(debugLines, report, groups);
    for (const ObjectView& object : report.objectsAdded) {
        if (object.type != InterfaceObjectType) continue;
        BoardReport board;
        board.object = object.number;
        board.serial = PropertyU32(object, kTagSerialNumber);
        board.modelCode = PropertyU32(object, kTagModelCode);
        board.revision = PropertyU32(object, kTagRevision);
        board.interfaceName = PropertyText(object, kTagInterfaceName);
        const std::string display = PropertyText(object, kTagDisplayName).value_or("");
        board.model = ModelOfDisplayName(display);
        const auto hardware = added.find(object.hardware);
        if (hardware != added.end()) {
            board.pciId = PropertyU32(*hardware->second, kTagHardwarePciId);
            if (!board.serial) board.serial = PropertyU32(*hardware->second, kTagHardwareSerial);
        }
        if (report.boards.size() < groups.size()) board.debugLines = groups[report.boards.size()];
        report.boards.push_back(std::move(board));
    }
    report.boardsEntered = report.boards.size();
    NameTheSources(report.boards, before, debugLines);
    // Lines of a board whose object did not stay: kept with the pass's.
    for (size_t i = report.boards.size(); i < groups.size(); ++i) {
        report.linesAfterBoards.insert(report.linesAfterBoards.begin(), groups[i].begin(), groups[i].end());
    }

    report.configurationKey = after.configurationKey.empty() ? before.configurationKey : after.configurationKey;
    std::set<std::string> names;
    for (const auto& value : before.configuration) names.insert(value.first);
    for (const auto& value : after.configuration) names.insert(value.first);
    for (const std::string& name : names) {
        ValueChange change{name, std::nullopt, std::nullopt};
        if (before.configuration.count(name)) change.before = before.configuration.at(name);
        if (after.configuration.count(name)) change.after = after.configuration.at(name);
        if (change.before != change.after) report.registry.push_back(change);
    }
    report.hostFlagBefore = before.hostFlag;
    report.hostFlagAfter = after.hostFlag;
    report.pixoconfBefore = before.pixoconf;
    report.pixoconfAfter = after.pixoconf;

    for (const auto& file : after.dataFiles) {
        const auto old = before.dataFiles.find(file.first);
        if (old != before.dataFiles.end() && old->second == file.second) continue;
        report.files.push_back(DescribeFile(
            file.first, old == before.dataFiles.end() ? std::nullopt : std::optional<std::string>(old->second),
            file.second));
    }
    for (const auto& file : before.dataFiles) {
        if (after.dataFiles.count(file.first) == 0) report.filesRemoved.push_back(file.first);
    }
    return report;
}

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // The carriage return is dropped so that files with either kind of line end print alike. A
    // closing line end adds no empty line, and an empty text gives no lines.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "4 (numbers 1 to 14: 4 interface, 4 hardware, 6 channel)"
std::string ObjectSummary(const std::vector<ObjectView>& objects) {
    // Leaving early is required, not just tidier: front() and back() below are undefined on an
    // empty vector.
    if (objects.empty()) return "none";
    std::map<std::string, size_t> kinds;
    std::vector<std::string> order;
    for (const ObjectView& object : objects) {
        const std::string kind = TypeName(object.type);
        // The count is read before it is raised, so a kind enters the order list only when first
        // met. The map alone would list the kinds alphabetically.
        if (kinds[kind]++ == 0) order.push_back(kind);
    }
    // The range is taken from the first and the last element, so it is right only while the
    // objects are in ascending number order.
    std::string text = std::to_string(objects.size()) + " (numbers " + std::to_string(objects.front().number) + " to " +
                       std::to_string(objects.back().number) + ":";
    for (size_t i = 0; i < order.size(); ++i)
        text += (i ? ", " : " ") + std::to_string(kinds[order[i]]) + " " + order[i];
    return text + ")";
}

void FormatIni(std::ostringstream& out, const char* when, const std::optional<std::string>& text) {
    out << "  " << when << ":";
    // A missing file gets its own words, so that it differs from an empty one, which prints the
    // heading and no lines.
    if (!text) {
        out << " (no file)\n";
        return;
    }
    out << "\n";
    for (const std::string& line : Lines(*text)) out << "    " << line << "\n";
}

std::string SerialChange(const char* key, const std::optional<uint32_t>& now, const std::optional<uint32_t>& was) {
    std::string text = std::string(key) + " " + Hex(now);
    // The old value is shown only when it differs. For a new file there is none, so a serial
    // number that was read is followed by "(was -)".
    if (was != now) text += " (was " + Hex(was) + ")";
    return text;
}

json JsonLines(const std::optional<std::string>& text) { return text ? json(Lines(*text)) : json(nullptr); }

// The host flag's data: a number for a REG_DWORD, else as written.
std::optional<uint32_t> FlagNumber(const std::optional<std::string>& data) {
    const std::string prefix = "dword:";
    // Exactly eight digits must follow the prefix, 14 characters in all, so the parsed number
    // cannot exceed 32 bits. The digits are hex: "dword:00000010" gives 16.
    if (!data || data->rfind(prefix, 0) != 0 || data->size() != prefix.size() + 8) return std::nullopt;
    return static_cast<uint32_t>(std::stoul(data->substr(prefix.size()), nullptr, 16));
}
// There are three outcomes: null when the value does not exist, a number for a REG_DWORD, and the
// raw text for other data. A reader of the document has to be ready for each.
json JsonFlag(const std::optional<std::string>& data) {
    if (!data) return nullptr;
    const std::optional<uint32_t> number = FlagNumber(data);
    return number ? json(*number) : json(*data);
}
std::string FlagText(const std::optional<std::string>& data) {
    if (!data) return "(none)";
    const std::optional<uint32_t> number = FlagNumber(data);
    return number ? std::to_string(*number) : *data;
}

// "Host flag RunResourceExperts: 0 -> 1", or ": 1, unchanged".
std::string HostFlagLine(const RefreshReport& report) {
    std::string line = std::string("Host flag ") + kHostFlagValue + ": " + FlagText(report.hostFlagBefore);
    // The raw data is compared, so a value missing both before and after also reads as unchanged:
    // "(none), unchanged".
    if (report.hostFlagBefore == report.hostFlagAfter) return line + ", unchanged\n";
    return line + " -> " + FlagText(report.hostFlagAfter) + "\n";
}

json JsonObjects(const std::vector<ObjectView>& objects) {
    json list = json::array();
    for (const ObjectView& object : objects) {
        // Each inner list is a string key followed by a value, which makes nlohmann::json build an
        // object here and not an array of pairs.
        list.push_back({{"number", object.number},
                        {"type", TypeName(object.type)},
                        {"displayName", JsonText(PropertyText(object, kTagDisplayName))}});
    }
    return list;
}

}  // namespace

const char kDryRunLine[] = "Dry run: on a copy of the state folder, which is left as it was\n";

bool PruningSkipped(const RefreshReport& report) {
    // This is a conclusion from the board list's count, not something the module reports. A count
    // equal to the limit gives false, and so does an unknown count.
    return report.boardsInstalled && *report.boardsInstalled > kModuleBoardLimit;
}

std::string ResultLine(const RefreshReport& report) {
    // The quiet form prints this line alone, so the dry run is noted here too and not only in the
    // first line of the longer forms.
    return "Refresh: " + ResultText(report.result) +
           (report.dryRun ? " (dry run: the state folder was left as it was)" : "") + "\n";
}

std::string BoardsLine(const RefreshReport& report) {
    // The line grows with what is known. Plain, it is "Boards: 3, in the module's order". With a
    // filter that leaves one board of four it starts "Boards: 1 of 4 entered, limited to serial",
    // then the number in hex.
    std::string line = "Boards: " + std::to_string(report.boards.size());
    if (report.serialFilter) {
        line += " of " + std::to_string(report.boardsEntered) + " entered, limited to serial " +
                kru::host::FormatHex(*report.serialFilter);
    }
    if (PruningSkipped(report)) {
        // The joining words depend on the filter: without one the sentence runs on from the count
        // as "entered of", but after a filter the word "entered" has already been written and a
        // semicolon starts a new part.
        line += (report.serialFilter ? "; " : " entered of ") + std::to_string(*report.boardsInstalled) +
                " installed (the module enters at most " + std::to_string(kModuleBoardLimit) +
                "; pruning of the registry map was skipped)";
    }
    return line + ", in the module's order\n";
}

std::string FormatRefreshReport(const RefreshReport& report) {
    std::ostringstream out;
    if (report.dryRun) out << kDryRunLine;
    out << BoardsLine(report);
    if (!report.linesBeforeBoards.empty()) {
        out << "  the pass, before the boards:\n";
        for (const std::string& line : report.linesBeforeBoards) out << "      " << line << "\n";
    }
    for (const BoardReport& board : report.boards) {
        out << "  serial " << Hex(board.serial) << " (" << Decimal(board.serial) << ")  "
            << (board.model.empty() ? "-" : board.model) << "  PCI id " << Hex(board.pciId) << "  interface "
            << board.interfaceName.value_or("-") << "\n"
            << "    name " << NameSourceWord(board.nameSource) << ": " << board.nameReason << "\n";
        for (const std::string& line : board.debugLines) out << "      " << line << "\n";
    }
    if (!report.linesAfterBoards.empty()) {
        out << "  the pass, after the boards:\n";
        for (const std::string& line : report.linesAfterBoards) out << "      " << line << "\n";
    }

    out << "Registry map " << (report.configurationKey.empty() ? "(no configuration key)" : report.configurationKey)
        << ":";
    if (report.registry.empty()) out << " unchanged";
    out << "\n";
    for (const ValueChange& change : report.registry) {
        if (!change.before) {
            out << "  added    " << change.name << "=" << *change.after << "\n";
        } else if (!change.after) {
            out << "  removed  " << change.name << "=" << *change.before << "\n";
        } else {
            out << "  changed  " << change.name << "=" << *change.before << " -> " << *change.after << "\n";
        }
    }
    out << HostFlagLine(report);

    out << "pixoconf.ini:";
    if (report.pixoconfBefore == report.pixoconfAfter) {
        out << " unchanged";
        if (!report.pixoconfAfter) out << " (no file)";
        out << "\n";
    } else {
        out << "\n";
        FormatIni(out, "before", report.pixoconfBefore);
        FormatIni(out, "after", report.pixoconfAfter);
    }

    out << "Interface files saved:" << (report.files.empty() ? " none" : "") << "\n";
    for (const FileChange& file : report.files) {
        out << "  " << file.name << (file.created ? " (new)" : "") << "  "
            << SerialChange("serial", file.serial, file.serialBefore) << ", "
            << SerialChange("serial_copy", file.serialCopy, file.serialCopyBefore) << "\n";
    }
    for (const std::string& name : report.filesRemoved) out << "  " << name << " removed\n";

    out << "Database objects removed: " << ObjectSummary(report.objectsRemoved) << "\n";
    out << "Database objects added: " << ObjectSummary(report.objectsAdded) << "\n";
    out << "Database document: " << (report.documentWritten ? "written" : "not written") << "\n";
    out << ResultLine(report);
    return out.str();
}

std::string FormatRefreshBrief(const RefreshReport& report) {
    std::ostringstream out;
    if (report.dryRun) out << kDryRunLine;
    out << BoardsLine(report);
    for (const BoardReport& board : report.boards) {
        out << "  serial " << Hex(board.serial) << " (" << Decimal(board.serial) << ")  "
            << (board.model.empty() ? "-" : board.model) << "  interface " << board.interfaceName.value_or("-")
            << "  name " << NameSourceWord(board.nameSource) << "\n";
    }
    size_t added = 0, removed = 0, changed = 0;
    for (const ValueChange& change : report.registry) {
        if (!change.before) {
            ++added;
        } else if (!change.after) {
            ++removed;
        } else {
            ++changed;
        }
    }
    out << "Registry map: ";
    if (report.registry.empty()) {
        out << "unchanged\n";
    } else {
        out << added << " added, " << removed << " removed, " << changed << " changed\n";
    }
    out << HostFlagLine(report);
    out << "pixoconf.ini: "
        << (report.pixoconfBefore == report.pixoconfAfter ? "unchanged"
            : !report.pixoconfAfter                       ? "removed"
            : !report.pixoconfBefore                      ? "written (new)"
                                                          : "written")
        << "\n";
    out << "Interface files: " << report.files.size() << " saved";
    for (size_t i = 0; i < report.files.size(); ++i) out << (i ? ", " : " (") << report.files[i].name;
    out << (report.files.empty() ? "" : ")") << ", " << report.filesRemoved.size() << " removed\n";
    out << "Database objects: " << ObjectSummary(report.objectsRemoved) << " removed, "
        << ObjectSummary(report.objectsAdded) << " added\n";
    out << "Database document: " << (report.documentWritten ? "written" : "not written") << "\n";
    out << ResultLine(report);
    return out.str();
}

namespace {

// The numbers of the objects of the board with that serial number: its
// interface object, the board object it owns and its channels.
std::set<uint32_t> ObjectsOfBoard(const std::vector<ObjectView>& objects, uint32_t serial) {
    std::set<uint32_t> numbers;
    for (const InterfaceNode& node : BuildObjectTree(objects).interfaces) {
        // An empty optional is unequal to any number, so an interface object without a serial
        // number is passed over as well.
        if (PropertyU32(node.object, kTagSerialNumber) != serial) continue;
        numbers.insert(node.object.number);
        if (node.hardware) numbers.insert(node.hardware->number);
        for (const ObjectView& channel : node.channels) numbers.insert(channel.number);
    }
    return numbers;
}

void KeepObjectsOfBoard(std::vector<ObjectView>& objects, uint32_t serial) {
    // The set is worked out before anything is erased, because finding a board's channels and
    // hardware needs the full list, and remove_if moves elements while it runs.
    const std::set<uint32_t> keep = ObjectsOfBoard(objects, serial);
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [&](const ObjectView& object) { return keep.count(object.number) == 0; }),
                  objects.end());
}

// pixoconf.ini's section line and the board's own "imgN=<serial>,name" line.
std::optional<std::string> PixoconfOfBoard(const std::optional<std::string>& text, uint32_t serial) {
    // A missing file stays missing and does not become an empty text, so the report can still say
    // "(no file)".
    if (!text) return text;
    std::string kept;
    // The equals sign and the comma fence the number in on both sides: for serial 12 the text
    // "=12," is not found in a line with "=112," or "=120,".
    const std::string value = "=" + std::to_string(serial) + ",";
    for (const std::string& line : Lines(*text)) {
        if ((!line.empty() && line[0] == '[') || line.find(value) != std::string::npos) kept += line + "\n";
    }
    return kept;
}

}  // namespace

void LimitToSerial(RefreshReport& report, uint32_t serial) {
    report.serialFilter = serial;
    report.boards.erase(std::remove_if(report.boards.begin(), report.boards.end(),
                                       [&](const BoardReport& board) { return board.serial != serial; }),
                        report.boards.end());
    // As the export writes the name: quoted.
    const std::string entry = "\"" + SerialValueName(serial) + "\"";
    report.registry.erase(
        std::remove_if(report.registry.begin(), report.registry.end(),
                       [&](const ValueChange& change) { return !kru::regtext::NamesEqual(change.name, entry); }),
        report.registry.end());
    report.pixoconfBefore = PixoconfOfBoard(report.pixoconfBefore, serial);
    report.pixoconfAfter = PixoconfOfBoard(report.pixoconfAfter, serial);
    report.files.erase(
        std::remove_if(report.files.begin(), report.files.end(),
                       [&](const FileChange& file) { return file.serial != serial && file.serialBefore != serial; }),
        report.files.end());
    report.filesRemoved.clear();  // a file that went names no board any more
    KeepObjectsOfBoard(report.objectsRemoved, serial);
    KeepObjectsOfBoard(report.objectsAdded, serial);
}

std::string FormatRefreshReportJson(const RefreshReport& report) {
    json boards = json::array();
    for (const BoardReport& board : report.boards) {
        boards.push_back({{"serialNumber", JsonNumber(board.serial)},
                          {"pciId", JsonNumber(board.pciId)},
                          {"model", board.model.empty() ? json(nullptr) : json(board.model)},
                          {"modelCode", JsonNumber(board.modelCode)},
                          {"revision", JsonNumber(board.revision)},
                          {"interfaceName", JsonText(board.interfaceName)},
                          {"nameSource", NameSourceWord(board.nameSource)},
                          {"nameReason", board.nameReason},
                          {"object", board.object},
                          {"debugLines", board.debugLines}});
    }
    // The same split as in the text report: an added entry has only a value, a changed one has
    // before and after.
    json added = json::array(), removed = json::array(), changed = json::array();
    for (const ValueChange& change : report.registry) {
        if (!change.before) {
            added.push_back({{"name", change.name}, {"value", *change.after}});
        } else if (!change.after) {
            removed.push_back({{"name", change.name}, {"value", *change.before}});
        } else {
            changed.push_back({{"name", change.name}, {"before", *change.before}, {"after", *change.after}});
        }
    }
    json files = json::array();
    for (const FileChange& file : report.files) {
        files.push_back({{"name", file.name},
                         {"created", file.created},
                         {"serialNumber", JsonNumber(file.serial)},
                         {"serialNumberBefore", JsonNumber(file.serialBefore)},
                         {"serialNumberCopy", JsonNumber(file.serialCopy)},
                         {"serialNumberCopyBefore", JsonNumber(file.serialCopyBefore)}});
    }
    // The name may be null for a result without one. ResultText then takes its place in "result",
    // while "hresult" carries the number in either case.
    const char* name = kru::host::ResultName(report.result);
    // The ordered json type keeps the keys in the order written here. The result code is cast to
    // unsigned so that a failure such as 0x80004005 appears as 2147500037 and not as a negative
    // number. A change to the keys or their meaning belongs with a new kRefreshDocumentVersion.
    const json document{
        {"format", "consolux-refresh"},
        {"version", kRefreshDocumentVersion},
        {"dryRun", report.dryRun},
        {"result", name ? json(name) : json(ResultText(report.result))},
        {"hresult", static_cast<uint32_t>(report.result)},
        {"boardsInstalled", JsonNumber(report.boardsInstalled)},
        {"boardsEntered", report.boardsEntered},
        {"pruningSkipped", PruningSkipped(report)},
        {"serialNumberFilter", JsonNumber(report.serialFilter)},
        {"boards", boards},
        {"passDebugLines", {{"beforeBoards", report.linesBeforeBoards}, {"afterBoards", report.linesAfterBoards}}},
        {"changes",
         {{"registry",
           {{"key", report.configurationKey.empty() ? json(nullptr) : json(report.configurationKey)},
            {"added", added},
            {"removed", removed},
            {"changed", changed},
            {"hostFlag", {{"before", JsonFlag(report.hostFlagBefore)}, {"after", JsonFlag(report.hostFlagAfter)}}}}},
          {"ini",
           {{"file", "pixoconf.ini"},
            {"before", JsonLines(report.pixoconfBefore)},
            {"after", JsonLines(report.pixoconfAfter)}}},
          {"files", {{"saved", files}, {"removed", report.filesRemoved}}},
          {"database",
           {{"removed", JsonObjects(report.objectsRemoved)},
            {"added", JsonObjects(report.objectsAdded)},
            {"documentWritten", report.documentWritten}}}}}};
    // Strings in the document must be valid UTF-8, because dump with its default settings throws
    // on other bytes.
    return document.dump(2) + "\n";
}

}  // namespace kru::consolux
