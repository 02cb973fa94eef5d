// `consolux check`: a state folder read without running anything, every
// problem named with its file and line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "explorer/consolux/state_folder.h"

namespace kru::consolux {

struct Problem {
    std::string file;  // as the state folder names it, e.g. "boards.ini", "data/img0.iid"
    size_t line = 0;   // 1-based; 0 only for a file or folder that is missing
    std::string what;
    std::string code;  // short and stable, for scripts: "board-gap", "hive-syntax", ...
};

// "boards.ini:3: what" (a missing file: "boards.ini: what").
std::string FormatProblem(const Problem& problem);

// What `check` prints: each problem's line and a closing count, or the
// JSON document "consolux-check" version 1 (docs/json.md).
std::string FormatCheck(const std::vector<Problem>& problems);
std::string FormatCheckJson(const std::vector<Problem>& problems);

// The problems of a board list's text (file "boards.ini"): one that does
// not parse, a section or key the board-access stand-in does not know, a
// board section without a serial number, a number out of range, a gap in
// the board numbers, more boards than the module enters.
std::vector<Problem> CheckBoardList(const std::string& text);
// The problems of an interface file's text: one that does not parse or
// lacks the fields the configuration-file stand-in reads.
std::vector<Problem> CheckInterfaceFile(const std::string& name, const std::string& text);
// The problems of a registry hive's text: one that does not parse.
std::vector<Problem> CheckHive(const std::string& text);
// The problems of the hive at hivePath and of its log, as the native
// registry reads them (on both targets): a line that does not parse in
// either ("registry.reg:LINE: …", "registry.reg.log:LINE: …"), a record of
// the log that is damaged, a hive or log that is not a regular file.
std::vector<Problem> CheckRegistryFiles(const std::string& hivePath);
// The problems of the database document's text: one that is no JSON, or
// that Database::Open would refuse (path: where it lies), at the line of the
// document the refusal points at.
std::vector<Problem> CheckDatabaseDocument(const std::string& path, const std::string& text);

// The problems of the registry's files in the state folder: a hive that is
// a link or past the whole-file limit, and then CheckRegistryFiles of the
// hive's path.
std::vector<Problem> CheckRegistryFiles(const StateFolder& state);

// Every problem of the state folder: the board list (missing or bad), the
// registry's files, the database document, the interface files of data/.
// Throws std::runtime_error naming what could not be read (the folder, a
// file).
std::vector<Problem> CheckState(const StateFolder& state);

// What a command that runs the module or reads the registry checks first:
// throws std::runtime_error with the first problem of CheckRegistryFiles as
// "registry.reg:LINE: reason", or the line that refuses
// a registry knob out of its bounds, so that nothing runs on a registry that
// cannot be read whole or used.
void RequireUsableRegistry(const StateFolder& state);

}  // namespace kru::consolux
