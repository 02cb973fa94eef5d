// What one refresh did, told from the machine as the host read it before
// and after, and from the module's debug lines: per board (in the module's
// order) its numbers, its interface name and where the name came from, with
// the debug lines that belong to it; then what changed in the registry, in
// pixoconf.ini, in the data folder and in the database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "explorer/consolux/board_limit.h"
#include "explorer/consolux/machine_view.h"
#include "platform/com.h"

namespace kru::consolux {

// Where a board's name came from, as the module decided it (its naming
// replayed over the machine before the refresh).
enum class NameSource {
    kStored,     // the map held the name and its interface file opened
    kRenamed,    // the map held a name whose file did not open, or that another board held
    kNew,        // no usable map entry: the first free name
    kTakenBack,  // no usable map entry: the last pass's pixoconf.ini record gave it back
    kPassOnly,   // the map could not be read, or the lock was not held: a name of this refresh
    // The interface object lacks the serial number or the interface name, or
    // the replay does not give the module's name (a fault in the pass).
    kUnknown,
};
// "stored", "renamed", "new", "takenBack", "passOnly", "unknown"
const char* NameSourceWord(NameSource source);

struct BoardReport {
    std::optional<uint32_t> serial;
    std::optional<uint32_t> pciId;
    std::optional<uint32_t> modelCode;
    std::optional<uint32_t> revision;
    std::string model;                         // the display name's model part; empty when unknown
    std::optional<std::string> interfaceName;  // as the module recorded it (img0.iid, or a bare img1)
    NameSource nameSource = NameSource::kNew;
    std::string nameReason;  // the sentence behind nameSource
    std::vector<std::string> debugLines;
    uint32_t object = 0;  // the interface object's number
};

struct ValueChange {
    std::string name;  // as the export writes it, quoted
    std::optional<std::string> before, after;
};

struct FileChange {
    std::string name;
    bool created = false;
    std::optional<uint32_t> serial, serialBefore;          // [interface] serial
    std::optional<uint32_t> serialCopy, serialCopyBefore;  // [interface] serial_copy
};

struct RefreshReport {
    HRESULT result = S_OK;
    bool dryRun = false;  // run on a copy of the state folder
    // The boards installed, as the board list reports them; nullopt when the
    // list is missing, does not parse or its count fails.
    std::optional<uint32_t> boardsInstalled;
    size_t boardsEntered = 0;              // interface objects the refresh made
    std::optional<uint32_t> serialFilter;  // the report is limited to this board
    std::vector<BoardReport> boards;
    std::vector<std::string> linesBeforeBoards;  // the pass's own lines
    std::vector<std::string> linesAfterBoards;
    std::string configurationKey;
    std::vector<ValueChange> registry;  // added, removed and changed values, by name
    std::optional<std::string> hostFlagBefore, hostFlagAfter;
    std::optional<std::string> pixoconfBefore, pixoconfAfter;
    std::vector<FileChange> files;  // files of the data folder written
    std::vector<std::string> filesRemoved;
    std::vector<kru::host::ObjectView> objectsRemoved, objectsAdded;
    bool documentWritten = false;
};

// debugLines: the module's lines in the order written, without line ends.
RefreshReport BuildRefreshReport(const MachineView& before, const MachineView& after,
                                 const std::vector<std::string>& debugLines, HRESULT result);

// More boards installed than the module enters: it skipped pruning the map.
bool PruningSkipped(const RefreshReport& report);

// The report as text, ending with ResultLine.
std::string FormatRefreshReport(const RefreshReport& report);
// The report as the JSON document "consolux-refresh" version 2 (docs/json.md).
std::string FormatRefreshReportJson(const RefreshReport& report);

// The report in brief: the dry-run line for a dry run, BoardsLine, one line
// a board (serial number, model, interface name, where the name came from),
// then one line a kind of change, ending with ResultLine.
std::string FormatRefreshBrief(const RefreshReport& report);

// Limits the report to the board of that serial number: its board, its
// registry map entry, its pixoconf.ini line, its interface file and its
// database objects (interface, board, channels); the pass's own lines stay.
void LimitToSerial(RefreshReport& report, uint32_t serial);

// "Refresh: <result>", for a dry run with " (dry run: the state folder was
// left as it was)"; ends with a line end. What --quiet prints.
std::string ResultLine(const RefreshReport& report);
// The line saying that a dry run was one; with a line end.
extern const char kDryRunLine[];
// "Boards: 4, in the module's order", with the boards installed and those
// entered when the module did not enter them all; with a line end.
std::string BoardsLine(const RefreshReport& report);

}  // namespace kru::consolux
