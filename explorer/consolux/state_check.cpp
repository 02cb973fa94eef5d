#include "explorer/consolux/state_check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "drivers/common/ini_text.h"
#include "drivers/pixo/board_list.h"
#include "drivers/pixocfm/interface_text.h"
#include "explorer/database/database.h"
#include "platform/paths.h"
#include "platform/native_hive.h"
#include "platform/reg_text.h"
#include "explorer/launch/whole_file.h"

namespace fs = std::filesystem;

namespace kru::consolux {

namespace {

const char kBoards[] = "boards.ini";

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

const char* IniStatusText(drivers::IniStatus status) {
    switch (status) {
        case drivers::IniStatus::kTooLarge:
            return "over 1 MiB";
        case drivers::IniStatus::kMalformed:
            return "a line that is no section, key or comment";
        case drivers::IniStatus::kDuplicate:
            return "a section, or a key of its section, given twice";
        case drivers::IniStatus::kNotFound:
            return "cannot be opened";
        case drivers::IniStatus::kReadError:
            return "cannot be read";
        case drivers::IniStatus::kOk:
            break;
    }
    return "parses";
}

// One "key = value" line of INI text, with the section it sits in.
struct KeyLine {
    size_t line;
    std::string section;  // lower case
    std::string key;      // lower case
    std::string value;    // without an inline comment
};
struct SectionLine {
    size_t line;
    std::string name;  // lower case
};

// Where the sections and keys of text that parses sit.
void Locate(const std::string& text, std::vector<SectionLine>& sections, std::vector<KeyLine>& keys) {
    std::istringstream in(text);
    std::string section;
    size_t number = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        const std::string line = Trimmed(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            section = drivers::FoldedName(Trimmed(line.substr(1, line.find(']') - 1)));
            sections.push_back({number, section});
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        for (size_t i = 1; i < value.size(); ++i) {
            if ((value[i] == ';' || value[i] == '#') && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
                value = value.substr(0, i);
                break;
            }
        }
        keys.push_back({number, section, drivers::FoldedName(Trimmed(line.substr(0, equals))), Trimmed(value)});
    }
}

bool IsBoardSection(const std::string& name, uint32_t& index) {
    const std::string digits = name.rfind("board", 0) == 0 ? name.substr(5) : std::string();
    if (digits.empty() || digits.size() > 4 || (digits.size() > 1 && digits[0] == '0') ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    index = static_cast<uint32_t>(std::stoul(digits));
    return true;
}

bool FailWordsKnown(const std::string& value, bool bus) {
    std::string words = value;
    std::replace(words.begin(), words.end(), ',', ' ');
    std::istringstream in(words);
    for (std::string word; in >> word;) {
        word = drivers::FoldedName(word);
        if (word != "count" && (bus || (word != "serial" && word != "pciid" && word != "revision"))) return false;
    }
    return true;
}

void CheckBoardKey(const KeyLine& key, bool bus, std::vector<Problem>& problems) {
    const bool number = bus ? key.key == "count" : (key.key == "serial" || key.key == "pciid" || key.key == "revision");
    uint32_t value = 0;
    if (number && !drivers::ParseIniNumber(key.value, value)) {
        problems.push_back({kBoards, key.line,
                            key.key + " = " + key.value + " is not a number of 32 bits (decimal or 0x hexadecimal)"});
    } else if (key.key == "fail" && !FailWordsKnown(key.value, bus)) {
        problems.push_back({kBoards, key.line,
                            "fail = " + key.value + " names a call other than " +
                                (bus ? std::string("count") : std::string("count, serial, pciid, revision"))});
    } else if (!number && key.key != "fail") {
        problems.push_back({kBoards, key.line, "[" + key.section + "] takes no key " + key.key});
    }
}

std::vector<Problem> IniProblems(const std::string& file, const drivers::IniParseResult& parsed) {
    return {{file, parsed.line, std::string("does not parse: ") + IniStatusText(parsed.status)}};
}

}  // namespace

std::string FormatProblem(const Problem& problem) {
    std::string text = problem.file;
    if (problem.line != 0) text += ":" + std::to_string(problem.line);
    return text + ": " + problem.what;
}

std::vector<Problem> CheckBoardList(const std::string& text) {
    drivers::IniDocument document;
    const drivers::IniParseResult parsed = drivers::ParseIniText(text, document);
    if (!parsed.ok()) return IniProblems(kBoards, parsed);

    std::vector<Problem> problems;
    std::vector<SectionLine> sections;
    std::vector<KeyLine> keys;
    Locate(text, sections, keys);
    std::map<uint32_t, size_t> boards;  // index -> line
    for (const SectionLine& section : sections) {
        uint32_t index = 0;
        if (section.name == "bus") continue;
        if (!IsBoardSection(section.name, index)) {
            problems.push_back({kBoards, section.line, "[" + section.name + "] is neither [boardN] nor [bus]"});
            continue;
        }
        boards[index] = section.line;
        const bool hasSerial = std::any_of(keys.begin(), keys.end(), [&](const KeyLine& key) {
            return key.section == section.name && key.key == "serial";
        });
        if (!hasSerial) problems.push_back({kBoards, section.line, "[" + section.name + "] has no serial number"});
    }
    for (const KeyLine& key : keys) {
        uint32_t index = 0;
        if (key.section == "bus" || IsBoardSection(key.section, index)) CheckBoardKey(key, key.section == "bus", problems);
    }
    uint32_t expected = 0;
    for (const auto& board : boards) {
        if (board.first != expected) {
            problems.push_back({kBoards, board.second,
                                "[board" + std::to_string(board.first) + "] follows a gap: [board" +
                                    std::to_string(expected) + "] is missing"});
            break;
        }
        ++expected;
    }
    drivers::BoardList list;
    if (problems.empty() && !drivers::ParseBoardList(document, list)) {
        problems.push_back({kBoards, 0, "is not a board list"});
    }
    std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) { return a.line < b.line; });
    return problems;
}

std::vector<Problem> CheckInterfaceFile(const std::string& name, const std::string& text) {
    drivers::IniDocument document;
    const drivers::IniParseResult parsed = drivers::ParseIniText(text, document);
    if (!parsed.ok()) return IniProblems(name, parsed);
    InterfaceDescription description{};
    InterfaceSecondary secondary{};
    if (!drivers::ReadInterfaceFields(document, description, secondary)) {
        std::vector<SectionLine> sections;
        std::vector<KeyLine> keys;
        Locate(text, sections, keys);
        size_t line = 0;
        for (const SectionLine& section : sections) {
            if (section.name == "interface") line = section.line;
        }
        return {{name, line,
                 line == 0 ? std::string("has no [interface] section")
                           : "[interface] lacks a type or serial number, a number does not parse or a camera name "
                             "is over 63 bytes"}};
    }
    return {};
}

std::vector<Problem> CheckHive(const std::string& text) {
    kru::regtext::Document document;
    std::string error;
    size_t line = 0;
    if (kru::regtext::Parse(text, document, error, line)) return {};
    return {{"registry.reg", line, "does not parse: " + error}};
}

std::vector<Problem> CheckRegistryFiles(const std::string& hivePath) {
    const std::optional<kru::hivelog::Problem> problem = kru::hivelog::CheckHiveFiles(hivePath);
    if (!problem) return {};
    return {{problem->file, problem->line, problem->what}};
}

std::vector<Problem> CheckRegistryFiles(const StateFolder& state) {
    // What the registry's own check reads through: a hive that is a link,
    // or one past the limit of a file read whole.
    const std::string hive = fs::path(state.Hive()).filename().string();
    std::error_code error;
    const fs::file_status status = fs::symlink_status(fs::path(state.Hive()), error);
    if (fs::is_symlink(status)) return {{hive, 0, "it is a symbolic link; not followed"}};
    const uintmax_t size = fs::is_regular_file(status) ? fs::file_size(fs::path(state.Hive()), error) : 0;
    if (!error && size > kru::launch::kWholeFileLimit) {
        return {{hive, 0,
                 "is " + std::to_string(size) + " bytes, over the limit of " +
                     std::to_string(kru::launch::kWholeFileLimit >> 20) + " MiB for a file read whole"}};
    }
    return CheckRegistryFiles(state.Hive());
}

void RequireUsableRegistry(const StateFolder& state) {
    const std::vector<Problem> problems = CheckRegistryFiles(state);
    if (!problems.empty()) {
        throw std::runtime_error(FormatProblem(problems.front()) + "; nothing was run (consolux check --state " +
                                 state.folder() + " names every problem)");
    }
    if (const std::optional<std::string> knob = kru::hivelog::RegistryKnobProblem()) {
        throw std::runtime_error(*knob + "; nothing was run");
    }
}

std::vector<Problem> CheckState(const StateFolder& state) {
    state.Check();
    std::vector<Problem> problems;
    auto append = [&problems](std::vector<Problem> more) {
        problems.insert(problems.end(), more.begin(), more.end());
    };
    std::error_code error;
    if (!fs::is_regular_file(fs::path(state.Boards()), error)) {
        problems.push_back({kBoards, 0, "is missing: a refresh sees no boards"});
    } else {
        append(CheckBoardList(kru::launch::ReadWholeFile(state.Boards())));
    }
    append(CheckRegistryFiles(state));
    try {
        kru::host::Database::Open(state.Database());
    } catch (const std::runtime_error& refused) {
        problems.push_back({"database.json", 0, std::string("would be refused: ") + refused.what()});
    }
    if (!fs::is_directory(fs::path(state.Data()), error)) {
        problems.push_back({"data", 0, "is missing: no interface or camera files"});
        return problems;
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(state.Data()), error)) {
        if (entry.path().extension() == ".iid") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        append(CheckInterfaceFile("data/" + name, kru::launch::ReadWholeFile(state.Data() + kru::platform::PathSeparator() + name)));
    }
    return problems;
}

}  // namespace kru::consolux
