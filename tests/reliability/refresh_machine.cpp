#include "refresh_machine.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "boards/model_table.h"
#include "explorer/database/text_format.h"
#include "hostdb/ids.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "tests/support/test_folders.h"

namespace kru::test {

// Count and Find compare whole lines, so these texts must equal the debug lines character for
// character, without a newline.
const char kStartLine[] = "PIXO KORU: Synchronizing to current config.";
const char kRemovingLine[] = "PIXO KORU: Removing current entries.";
const char kAddingLine[] = "PIXO KORU: Adding current config.";
const char kAddFailedLine[] = "PIXO KORU: Unknown error adding interfaces.";
const char kFinishedLine[] = "PIXO KORU: Finished adding interfaces.";
const char kAddingInterfaceLine[] = "PIXO KORU: Adding interface";

namespace {

// Save, Restore and Registry all loop over this list, so a key left out would be neither compared
// nor reset between runs.
const char* const kRegistryKeys[] = {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick", "HKEY_CURRENT_USER\\Software\\Harnwick"};

bool SameType(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

}  // namespace

RefreshMachine::RefreshMachine(const std::string& registrySeed) : registry_(registrySeed) {
    std::filesystem::create_directories(std::filesystem::u8path(folder_.File("data")));
    std::filesystem::create_directories(std::filesystem::u8path(folder_.File("windows")));
    environment_.Set("PIXO_BOARDS", folder_.File("boards.ini"));
    environment_.Set("PIXO_DATA_DIR", folder_.File("data"));
    environment_.Set("KRU_WINDIR", folder_.File("windows"));
    // Starts with an empty list, so PIXO_BOARDS names an existing file even before SetBoards is
    // called.
    WriteBoardList("");
}

// Members are destroyed in reverse order of declaration: environment_ goes before folder_, so the
// variables stop naming the scratch folder before it goes.
RefreshMachine::~RefreshMachine() = default;

void RefreshMachine::SetBoards(const std::vector<MachineBoard>& boards, const std::string& bus) {
    std::ostringstream text;
    if (!bus.empty()) text << "[bus]\n" << bus;
    for (size_t i = 0; i < boards.size(); ++i) {
        // Sections are numbered by position, so two boards give [board0] and [board1]. The bus and
        // extra texts are inserted as they are and must end in a newline, or the next section
        // header joins their last line.
        text << "[board" << i << "]\nserial = " << boards[i].serial << "\npciid = " << ModelPciId(boards[i].code)
             << "\nrevision = 1\n"
             << boards[i].extra;
    }
    WriteBoardList(text.str());
}

void RefreshMachine::WriteBoardList(const std::string& text) { folder_.Write("boards.ini", text); }

void RefreshMachine::WriteData(const std::string& name, const std::string& text) {
    kru::launch::WriteWholeFile(folder_.File("data") + kru::platform::PathSeparator() + name, text);
}

std::string RefreshMachine::ReadData(const std::string& name) const {
    return kru::launch::ReadWholeFile(folder_.File("data") + kru::platform::PathSeparator() + name);
}

void RefreshMachine::RemoveData(const std::string& name) {
    // With an error code the call does not throw, so removing a file that is absent does nothing.
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::u8path(folder_.File("data") + kru::platform::PathSeparator() + name),
                            ignored);
}

std::map<std::string, std::string> RefreshMachine::DataFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder_.File("data")))) {
        const std::string name = entry.path().filename().u8string();
        files[name] = ReadData(name);
    }
    return files;
}

void RefreshMachine::Save() {
    // Save may be called again; without this the new exports would be added to the old ones.
    savedRegistry_.clear();
    for (const char* key : kRegistryKeys) savedRegistry_.push_back(kru::launch::ExportRegistry(key));
    savedBoards_ = folder_.Read("boards.ini");
    savedData_ = DataFiles();
}

// Needs an earlier Save: without one the saved state is empty, so the keys, the board list and all
// data files would be wiped.
void RefreshMachine::Restore() {
    // Deleting first keeps values added since Save from outliving the import.
    for (const char* key : kRegistryKeys) kru::launch::DeleteRegistryTree(key);
    for (const std::string& text : savedRegistry_) {
        std::string error;
        if (!kru::launch::ImportRegistryText(text, error)) throw std::runtime_error("registry restore: " + error);
    }
    WriteBoardList(savedBoards_);
    // DataFiles returns a finished map, so removing files here does not disturb a directory
    // listing in progress.
    for (const auto& file : DataFiles()) {
        if (savedData_.count(file.first) == 0) RemoveData(file.first);
    }
    for (const auto& file : savedData_) WriteData(file.first, file.second);
}

std::string RefreshMachine::Registry() const {
    std::string text;
    for (const char* key : kRegistryKeys) text += registry_.Export(key);
    return text;
}

size_t RefreshOutcome::Count(const std::string& line) const {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

size_t RefreshOutcome::Find(const std::string& line) const {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

RefreshHost::RefreshHost(const std::optional<std::string>& debugLog) {
    if (debugLog) {
        environment_.Set("KRU_DEBUG_LOG", *debugLog);
    } else {
        monitor_ = std::make_unique<kru::launch::DebugMonitor>();
    }
    try {
        host_ = std::make_unique<kru::launch::ModuleHost>(kru::test::BuildFolder() + "/ktPIXOe.kre");
    } catch (const std::runtime_error& failure) {
        problem_ = failure.what();
        return;
    }
    if (host_->CreateExpert() != S_OK) problem_ = "kruCreateResourceExpert failed";
}

RefreshHost::~RefreshHost() = default;

RefreshOutcome RefreshHost::Refresh(kru::host::Database& database) {
    RefreshOutcome outcome;
    if (!host_ || !host_->hasExpert()) {
        outcome.result = E_UNEXPECTED;
        return outcome;
    }
    // The configuration is lent for this one call and withdrawn before outstandingReferences is
    // read.
    host_->SetConfiguration(database.configuration());
    // Clearing first limits the lines to this refresh. With a debug log there is no monitor, and
    // lines stays empty.
    if (monitor_) monitor_->Clear();
    outcome.result = host_->Refresh();
    host_->SetConfiguration(nullptr);
    if (monitor_) outcome.lines = monitor_->Lines();
    outcome.references = database.outstandingReferences();
    return outcome;
}

// Prints just the fields that operator== compares, so the object number is left out.
std::ostream& operator<<(std::ostream& out, const EnteredBoard& board) {
    return out << "{serial " << board.serial << ", " << board.channels << " channels"
               << (board.committed ? ", committed" : ", changed") << ", \"" << board.name << "\"}";
}

std::vector<EnteredBoard> EnteredBoards(const kru::host::Database& database, uint32_t after) {
    std::vector<EnteredBoard> boards;
    for (const kru::host::ObjectView& view : database.objects()) {
        // The bound is exclusive: with after 120, object 120 is skipped and 121 is considered.
        if (view.number <= after || !SameType(view.type, InterfaceObjectType)) continue;
        const auto mark = view.i32.find(kTagInterfaceMark);
        if (mark == view.i32.end() || mark->second != 1) continue;
        EnteredBoard board;
        board.number = view.number;
        const auto serial = view.u32.find(kTagSerialNumber);
        // A missing serial reads as 0 and a missing name stays empty, so an incomplete board is
        // still listed.
        board.serial = serial == view.u32.end() ? 0 : serial->second;
        board.committed = view.committed;
        const auto name = view.text.find(kTagDisplayName);
        if (name != view.text.end()) board.name = kru::host::Utf16ToUtf8(name->second);
        const auto channels = view.references.find(kTagReferences);
        if (channels != view.references.end()) {
            for (uint32_t number : channels->second) {
                const auto channel = database.object(number);
                // References to absent, uncommitted or other objects are not counted.
                if (channel && SameType(channel->type, ChannelObjectType) && channel->committed) ++board.channels;
            }
        }
        boards.push_back(board);
    }
    // Sorting makes results comparable whatever order the database lists objects in; boards
    // sharing a serial have no fixed order among themselves.
    std::sort(boards.begin(), boards.end(),
              [](const EnteredBoard& a, const EnteredBoard& b) { return a.serial < b.serial; });
    return boards;
}

std::vector<std::pair<uint32_t, size_t>> EnteredSerials(const kru::host::Database& database, uint32_t after) {
    std::vector<std::pair<uint32_t, size_t>> serials;
    for (const EnteredBoard& board : EnteredBoards(database, after)) {
        // An uncommitted board reports 0 channels, so serial 7 with four channels gives {7, 4}
        // once committed and {7, 0} before.
        serials.emplace_back(board.serial, board.committed ? board.channels : 0);
    }
    return serials;
}

std::vector<std::string> Leftovers(const kru::host::Database& database, uint32_t after) {
    std::vector<std::string> leftovers;
    const auto isMarkedInterface = [](const kru::host::ObjectView& view) {
        const auto mark = view.i32.find(kTagInterfaceMark);
        return SameType(view.type, InterfaceObjectType) && mark != view.i32.end() && mark->second == 1;
    };
    const auto array = [](const kru::host::ObjectView& view, KruTag tag) {
        const auto found = view.references.find(tag);
        return found == view.references.end() ? std::vector<uint32_t>{} : found->second;
    };
    // The tests form one chain, so an object yields at most one line, and its age is checked
    // before its type.
    for (const kru::host::ObjectView& view : database.objects()) {
        const std::string object = "object " + std::to_string(view.number);
        if (view.number <= after) {
            leftovers.push_back(object + ": survives from before");
        } else if (SameType(view.type, InterfaceObjectType)) {
            if (!isMarkedInterface(view)) leftovers.push_back(object + ": interface object without its mark");
        } else if (SameType(view.type, ChannelObjectType)) {
            const std::vector<uint32_t> back = array(view, kTagReferencedBy);
            const auto parent = back.size() == 1 ? database.object(back[0]) : std::nullopt;
            std::vector<uint32_t> listed;
            if (parent) listed = array(*parent, kTagReferences);
            // The link must hold from both ends. If channel 12 names only parent 10, but 10 lists
            // 11, 12, 12, the count is 2 and the channel is reported.
            if (!parent || !isMarkedInterface(*parent) || std::count(listed.begin(), listed.end(), view.number) != 1) {
                leftovers.push_back(object + ": channel not linked both ways to one marked interface object");
            }
        } else if (SameType(view.type, kru::host::HardwareObjectType)) {
            bool owned = false;
            // Ownership is recorded only on the owner's side, so the whole database is searched
            // for an object whose hardware field holds this number.
            for (const kru::host::ObjectView& owner : database.objects()) owned |= owner.hardware == view.number;
            if (!owned) leftovers.push_back(object + ": hardware object without its interface object");
        } else {
            leftovers.push_back(object + ": of another type");
        }
    }
    return leftovers;
}

// Looks only at objects present now, so the result can drop when the newest object is deleted.
// Taken before a pass, it serves as the after argument above.
uint32_t LastObjectNumber(const kru::host::Database& database) {
    uint32_t last = 0;
    for (const kru::host::ObjectView& view : database.objects()) last = std::max(last, view.number);
    return last;
}

}  // namespace kru::test
