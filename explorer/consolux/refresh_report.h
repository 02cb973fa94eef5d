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

#include "explorer/consolux/machine_view.h"
#include "platform/com.h"

namespace kru::consolux {

enum class NameSource {
    kStored,   // the map held the name and its interface file opened
    kRenamed,  // the map held a name whose file did not open, or that another board held
    kNew,      // no map entry: the first free name
    kUnknown,  // the interface object lacks the serial number or the interface name
};
const char* NameSourceWord(NameSource source);  // "stored", "renamed", "new", "unknown"

struct BoardReport {
    std::optional<uint32_t> serial;
    std::optional<uint32_t> pciId;
    std::optional<uint32_t> modelCode;
    std::optional<uint32_t> revision;
    std::string model;          // the display name's model part; empty when unknown
    std::optional<std::string> interfaceName;  // as the module recorded it (img0.iid, or a bare img1)
    NameSource nameSource = NameSource::kNew;
    std::string nameReason;     // the sentence behind nameSource
    std::vector<std::string> debugLines;
    uint32_t object = 0;        // the interface object's number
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
    std::vector<BoardReport> boards;
    std::vector<std::string> linesBeforeBoards;  // the pass's own lines
    std::vector<std::string> linesAfterBoards;
    std::string configurationKey;
    std::vector<ValueChange> registry;  // added, removed and changed values, by name
    std::optional<std::string> hostFlagBefore, hostFlagAfter;
    std::optional<std::string> pixoconfBefore, pixoconfAfter;
    std::vector<FileChange> files;       // files of the data folder written
    std::vector<std::string> filesRemoved;
    std::vector<kru::host::ObjectView> objectsRemoved, objectsAdded;
    bool documentWritten = false;
};

// debugLines: the module's lines in the order written, without line ends.
RefreshReport BuildRefreshReport(const MachineView& before, const MachineView& after,
                                 const std::vector<std::string>& debugLines, HRESULT result);

// The report as text, ending with the line "Refresh: <result>".
std::string FormatRefreshReport(const RefreshReport& report);
// The report as the JSON document "consolux-refresh" version 1 (docs/json.md).
std::string FormatRefreshReportJson(const RefreshReport& report);

}  // namespace kru::consolux
