#include "explorer/consolux/state_check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "boards/interface_name.h"
#include "drivers/common/ini_text.h"
#include "drivers/pixo/board_list.h"
#include "drivers/pixocfm/interface_text.h"
#include "explorer/consolux/board_limit.h"
#include "explorer/database/database.h"
#include "platform/paths.h"
#include "platform/native_hive.h"
#include "platform/reg_text.h"
#include <nlohmann/json.hpp>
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
    case drivers::IniStatus::kTooLarge: return "over 1 MiB";
    case drivers::IniStatus::kMalformed: return "a line that is no section, key or comment";
    case drivers::IniStatus::kDuplicate: return "a section, or a key of its section, given twice";
    case drivers::IniStatus::kNotFound: return "cannot be opened";
    case drivers::IniStatus::kReadError: return "cannot be read";
    case drivers::IniStatus::kOk: break;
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

// Text without the UTF-8 byte order mark the INI reader skips; the lines
// stay as they are.
std::string WithoutBom(const std::string& text) {
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
}

// Where the sections and keys of text that parses sit.
void Locate(const std::string& text, std::vector<SectionLine>& sections, std::vector<KeyLine>& keys) {
    std::istringstream in(WithoutBom(text));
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

// Accepts board0 to board9999 and writes index only on success. Leading zeros are refused, so
// board01 is no second spelling of board1 and an index belongs to one section name; four digits
// also keep stoul far from overflow.
bool IsBoardSection(const std::string& name, uint32_t& index) {
    const std::string digits = name.rfind("board", 0) == 0 ? name.substr(5) : std::string();
    if (digits.empty() || digits.size() > 4 || (digits.size() > 1 && digits[0] == '0') ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    index = static_cast<uint32_t>(std::stoul(digits));
    return true;
}

// The words of a fail = value, folded, one blank between each.
std::string FoldedWords(const std::string& value) {
    std::string words = value;
    std::replace(words.begin(), words.end(), ',', ' ');
    std::istringstream in(words);
    std::string joined;
    for (std::string word; in >> word;) joined += (joined.empty() ? "" : " ") + drivers::FoldedName(word);
    return joined;
}

// Tests a list parted by commas or blanks, such as "count, Serial", without regard to case. Under
// [bus] count is the one word allowed; a board also takes serial, pciid and revision. An empty
// list passes.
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

// Adds at most one problem for a key. Under [bus] the known keys are count and fail, under a board
// serial, pciid, revision and fail. Numbers are tested first, so a bad serial is reported as a
// number and not as an unknown key.
void CheckBoardKey(const KeyLine& key, bool bus, std::vector<Problem>& problems) {
    const bool number = bus ? key.key == "count" : (key.key == "serial" || key.key == "pciid" || key.key == "revision");
    uint32_t value = 0;
    if (number && !drivers::ParseIniNumber(key.value, value)) {
        problems.push_back({kBoards, key.line,
                            key.key + " = " + key.value + " is not a number of 32 bits (decimal or 0x hexadecimal)",
                            "board-number"});
    } else if (key.key == "fail" && !FailWordsKnown(key.value, bus)) {
        problems.push_back({kBoards, key.line,
                            "fail = " + key.value + " names a call other than " +
                                (bus ? std::string("count") : std::string("count, serial, pciid, revision")),
                            "board-fail-word"});
    } else if (!number && key.key != "fail") {
        problems.push_back({kBoards, key.line, "[" + key.section + "] takes no key " + key.key, "board-key"});
    }
}

// The line is at least 1, because a line of 0 would be printed as a problem of the whole file.
std::vector<Problem> IniProblems(const std::string& file, const drivers::IniParseResult& parsed, const char* code) {
    return {
        {file, std::max<size_t>(parsed.line, 1), std::string("does not parse: ") + IniStatusText(parsed.status), code}};
}

// Where the members of the database document and the entries of its
// "objects" list begin, by line.
struct DocumentLines {
    std::map<std::string, size_t> members;  // of the document itself
    std::vector<size_t> objects;            // of each entry of "objects"
};

// Walks the raw characters once and keeps the nesting depth. It checks no syntax:
// CheckDatabaseDocument calls it after the text has parsed, so brackets and quotes are known to
// match.
DocumentLines LocateDocument(const std::string& text) {
    DocumentLines lines;
    size_t line = 1, stringLine = 1;
    int depth = 0;
    bool inString = false, escaped = false;
    std::string string, member;
    for (const char c : text) {
        // Inside a string only its end matters, so a brace or colon there leaves depth and members
        // alone. The character after a backslash is skipped, which keeps an escaped quote from
        // ending the string.
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            } else {
                string += c;
            }
            continue;
        }
        switch (c) {
        case '\n': ++line; break;
        case '"':
            inString = true;
            string.clear();
            stringLine = line;
            break;
        case ':':
            // At depth 1 a colon follows a member name of the document itself, the string read
            // last. The line is that of its opening quote, as the colon may stand further down;
            // emplace keeps the first of repeated names.
            if (depth == 1) {
                member = string;
                lines.members.emplace(member, stringLine);
            }
            break;
        case '{':
        case '[':
            ++depth;
            // The document is depth 1, the list 2 and an entry 3, so braces nested deeper in an
            // entry do not count.
            if (c == '{' && depth == 3 && member == "objects") lines.objects.push_back(line);
            break;
        case '}':
        case ']': --depth; break;
        default: break;
        }
    }
    return lines;
}

// The line a refusal of Database::Open points at: an object's entry (by
// its place in the list, or by its number once every entry was read), a
// member of the document, else the first line.
size_t RefusalLine(const std::string& why, const nlohmann::json& document, const DocumentLines& lines) {
    std::smatch match;
    if (std::regex_search(why, match, std::regex("^object ([0-9]{1,9})"))) {
        const size_t n = std::stoul(match[1].str());
        // The entries are read in two rounds: the first names an entry by its
        // place, the second (its properties and what it owns) by its number.
        const bool byNumber = why.find(" property ") != std::string::npos || why.find(" \"owns\"") != std::string::npos;
        // Places count from 1. For 0 this wraps around, and the test of n below rejects it before
        // the index is used.
        size_t index = n - 1;
        if (byNumber && document.contains("objects") && document["objects"].is_array()) {
            const nlohmann::json& list = document["objects"];
            for (size_t i = 0; i < list.size(); ++i) {
                // value() throws on anything but an object, hence the test before it. With entries
                // numbered 3, 7 and 12, a message on object 7 leads to index 1; a number not found
                // leaves the place as it was.
                if (list[i].is_object() && list[i].value("number", nlohmann::json()) == n) index = i;
            }
        }
        if (n >= 1 && index < lines.objects.size()) return lines.objects[index];
    }
    // The first name in this order that the message holds wins, provided the document has that
    // member. The quotes keep a plain word in the message from matching; the version and format
    // also have wordings without quotes.
    for (const char* member : {"nextNumber", "objects", "version", "format"}) {
        if (why.find(std::string("\"") + member + "\"") != std::string::npos ||
            (std::string(member) == "version" && why.find("document version") != std::string::npos) ||
            (std::string(member) == "format" && why.find("not a configuration document") != std::string::npos)) {
            const auto found = lines.members.find(member);
            if (found != lines.members.end()) return found->second;
        }
    }
    if (std::regex_search(why, match, std::regex("unknown member \"([^\"]*)\""))) {
        const auto found = lines.members.find(match[1].str());
        if (found != lines.members.end()) return found->second;
    }
    return 1;
}

}  // namespace

// Text that is not JSON is reported at the parser's position; other text goes to Database::Open,
// whose refusal becomes the problem. Open gets the path and not the text, so text must be what
// that file holds, or the lines will not fit.
std::vector<Problem> CheckDatabaseDocument(const std::string& path, const std::string& text) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        // The parser's words without its own prefix: "unexpected end of input; ...".
        std::string why = error.what();
        const size_t dash = why.find(" - ");
        why = dash == std::string::npos ? why.substr(why.rfind(": ") + 2) : why.substr(dash + 3);
        const size_t end = std::min<size_t>(error.byte == 0 ? 0 : error.byte - 1, text.size());
        const size_t line =
            1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
        return {{"database.json", line, "is not JSON: " + why, "database-syntax"}};
    }
    try {
        kru::host::Database::Open(path);
    } catch (const std::runtime_error& refused) {
        std::string why = refused.what();
        // This also puts "object N" at the start of the message, the only place where RefusalLine
        // looks for it.
        if (why.rfind(path + ": ", 0) == 0) why = why.substr(path.size() + 2);
        return {{"database.json", RefusalLine(why, document, LocateDocument(text)), "would be refused: " + why,
                 "database-refused"}};
    }
    return {};
}

std::string FormatCheck(const std::vector<Problem>& problems) {
    std::string text;
    for (const Problem& problem : problems) text += FormatProblem(problem) + "\n";
    text += problems.empty()
                ? std::string("check: no problems\n")
                : "check: " + std::to_string(problems.size()) + " problem" + (problems.size() == 1 ? "" : "s") + "\n";
    return text;
}

// A line of 0 becomes null, so a reader need not know that 0 stands for the whole file.
std::string FormatCheckJson(const std::vector<Problem>& problems) {
    using json = nlohmann::ordered_json;
    json list = json::array();
    for (const Problem& problem : problems) {
        list.push_back({{"file", problem.file},
                        {"line", problem.line == 0 ? json(nullptr) : json(problem.line)},
                        {"code", problem.code},
                        {"message", problem.what}});
    }
    const json document{{"format", "consolux-check"}, {"version", 1}, {"problems", list}};
    return document.dump(2) + "\n";
}

// Gives "boards.ini:7: ..." with a line and "data: ..." without one. It adds no line end, so
// RequireUsableRegistry can continue the sentence.
std::string FormatProblem(const Problem& problem) {
    std::string text = problem.file;
    if (problem.line != 0) text += ":" + std::to_string(problem.line);
    return text + ": " + problem.what;
}

std::vector<Problem> CheckBoardList(const std::string& text) {
    drivers::IniDocument document;
    const drivers::IniParseResult parsed = drivers::ParseIniText(text, document);
    if (!parsed.ok()) return IniProblems(kBoards, parsed, "board-list-syntax");

    std::vector<Problem> problems;
    std::vector<SectionLine> sections;
    std::vector<KeyLine> keys;
    Locate(text, sections, keys);
    std::map<uint32_t, size_t> boards;  // index -> line
    for (const SectionLine& section : sections) {
        uint32_t index = 0;
        if (section.name == "bus") continue;
        if (!IsBoardSection(section.name, index)) {
            problems.push_back(
                {kBoards, section.line, "[" + section.name + "] is neither [boardN] nor [bus]", "board-section"});
            continue;
        }
        boards[index] = section.line;
        const bool hasSerial = std::any_of(keys.begin(), keys.end(), [&](const KeyLine& key) {
            return key.section == section.name && key.key == "serial";
        });
        if (!hasSerial) {
            problems.push_back(
                {kBoards, section.line, "[" + section.name + "] has no serial number", "board-serial-missing"});
        }
    }
    for (const KeyLine& key : keys) {
        uint32_t index = 0;
        if (key.section == "bus" || IsBoardSection(key.section, index))
            CheckBoardKey(key, key.section == "bus", problems);
    }
    uint32_t expected = 0;
    for (const auto& board : boards) {
        if (board.first != expected) {
            problems.push_back({kBoards, board.second,
                                "[board" + std::to_string(board.first) + "] follows a gap: [board" +
                                    std::to_string(expected) + "] is missing",
                                "board-gap"});
            break;
        }
        ++expected;
    }
    drivers::BoardList list;
    if (problems.empty() && !drivers::ParseBoardList(document, list)) {
        problems.push_back({kBoards, 1, "is not a board list", "board-list"});
    }
    // A board the driver cannot tell the PCI id or the revision of is passed
    // over by the module (unless a fail word asks for just that).
    for (const SectionLine& section : problems.empty() ? sections : std::vector<SectionLine>()) {
        uint32_t index = 0;
        if (!IsBoardSection(section.name, index)) continue;
        for (const char* field : {"pciid", "revision"}) {
            const bool given = std::any_of(keys.begin(), keys.end(), [&](const KeyLine& key) {
                return key.section == section.name &&
                       (key.key == field ||
                        (key.key == "fail" &&
                         (" " + FoldedWords(key.value) + " ").find(std::string(" ") + field + " ") !=
                             std::string::npos));
            });
            if (!given) {
                problems.push_back({kBoards, section.line,
                                    "[" + section.name + "] gives no " + field + ": the module passes the board over",
                                    std::string("board-") + field + "-missing"});
            }
        }
    }
    // The count the module's query reports is what it enters: past the
    // limit, the first boards get objects and the map is left unpruned.
    if (problems.empty() && !list.failCount && list.count > kModuleBoardLimit) {
        const auto first = boards.find(kModuleBoardLimit);
        problems.push_back({kBoards, first == boards.end() ? 1 : first->second,
                            std::to_string(list.count) + " boards installed, the module enters " +
                                std::to_string(kModuleBoardLimit) + ": the boards from [board" +
                                std::to_string(kModuleBoardLimit) +
                                "] on get no object, and pruning of the "
                                "registry map is skipped",
                            "boards-over-limit"});
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    return problems;
}

std::vector<Problem> CheckInterfaceFile(const std::string& name, const std::string& text) {
    drivers::IniDocument document;
    const drivers::IniParseResult parsed = drivers::ParseIniText(text, document);
    if (!parsed.ok()) return IniProblems(name, parsed, "interface-syntax");
    InterfaceDescription description{};
    InterfaceSecondary secondary{};
    if (!drivers::ReadInterfaceFields(document, description, secondary)) {
        std::vector<SectionLine> sections;
        std::vector<KeyLine> keys;
        Locate(text, sections, keys);
        size_t line = 0;
        // ReadInterfaceFields answers only yes or no, so the section's line is the closest place
        // known. A line still 0 after the loop means there is no [interface] section and picks the
        // other message.
        for (const SectionLine& section : sections) {
            if (section.name == "interface") line = section.line;
        }
        return {{name, std::max<size_t>(line, 1),
                 line == 0 ? std::string("has no [interface] section")
                           : "[interface] lacks a type or serial number, a number does not parse or a camera name "
                             "is over 63 bytes",
                 "interface-fields"}};
    }
    return {};
}

std::vector<Problem> CheckHive(const std::string& text) {
    kru::regtext::Document document;
    std::string error;
    size_t line = 0;
    // Success returns no problems whatever line holds.
    if (kru::regtext::Parse(text, document, error, line)) return {};
    // A whole-file error is at the first line.
    return {{"registry.reg", std::max<size_t>(line, 1), "does not parse: " + error, "hive-syntax"}};
}

std::vector<Problem> CheckRegistryFiles(const std::string& hivePath) {
    const std::optional<kru::hivelog::Problem> problem = kru::hivelog::CheckHiveFiles(hivePath);
    if (!problem) return {};
    // A line of the hive or of its log; a file the registry cannot use at all.
    const bool log = problem->file != "registry.reg";
    // Without a line the code is registry-file, whichever file it is; with one, the file name
    // decides.
    const char* code = problem->line == 0 ? "registry-file" : log ? "registry-log" : "hive-syntax";
    return {{problem->file, problem->line, problem->what, code}};
}

std::vector<Problem> CheckRegistryFiles(const StateFolder& state) {
    // What the registry's own check reads through: a hive that is a link,
    // or one past the limit of a file read whole.
    const std::string hive = fs::path(state.Hive()).filename().string();
    std::error_code error;
    // symlink_status looks at the link itself; status would follow it and the link would go
    // unseen.
    const fs::file_status status = fs::symlink_status(fs::path(state.Hive()), error);
    if (fs::is_symlink(status)) return {{hive, 0, "it is a symbolic link; not followed", "registry-file"}};
    // Anything but a plain file counts as 0 bytes, so a missing hive gets past the limit and is
    // left to the check at the end.
    const uintmax_t size = fs::is_regular_file(status) ? fs::file_size(fs::path(state.Hive()), error) : 0;
    if (!error && size > kru::launch::kWholeFileLimit) {
        return {{hive, 0,
                 "is " + std::to_string(size) + " bytes, over the limit of " +
                     std::to_string(kru::launch::kWholeFileLimit >> 20) + " MiB for a file read whole",
                 "registry-file"}};
    }
    return CheckRegistryFiles(state.Hive());
}

// Returns quietly or throws with the first problem alone. RegistryKnobProblem is asked only once
// the files have passed.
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
    auto append = [&problems](std::vector<Problem> more) { problems.insert(problems.end(), more.begin(), more.end()); };
    std::error_code error;
    if (!fs::is_regular_file(fs::path(state.Boards()), error)) {
        problems.push_back({kBoards, 0, "is missing: a refresh sees no boards", "board-list-missing"});
    } else {
        append(CheckBoardList(kru::launch::ReadWholeFile(state.Boards())));
    }
    append(CheckRegistryFiles(state));
    if (fs::is_regular_file(fs::path(state.Database()), error)) {
        // Read as show and refresh read it, within the host's own bound.
        const std::optional<std::string> text = kru::host::Database::ReadDocument(state.Database());
        if (text) append(CheckDatabaseDocument(state.Database(), *text));
    } else if (fs::exists(fs::path(state.Database()), error)) {
        problems.push_back({"database.json", 0, "is not a regular file", "database-refused"});
    }
    if (!fs::is_directory(fs::path(state.Data()), error)) {
        problems.push_back({"data", 0, "is missing: no interface or camera files", "data-missing"});
        return problems;
    }
    // Every file of data/ is read as a refresh reads it (whole, at most
    // 16 MiB: a file past that or one that cannot be read stops both);
    // the interface files are checked.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(state.Data()), error)) {
        std::error_code entryError;
        if (entry.is_symlink(entryError) || !entry.is_regular_file(entryError)) continue;
        names.push_back(entry.path().filename().string());
    }
    if (error) throw std::runtime_error("cannot list " + state.Data() + ": " + error.message());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string text = kru::launch::ReadWholeFile(state.Data() + kru::platform::PathSeparator() + name);
        if (IsInterfaceFileOnDisk(name)) append(CheckInterfaceFile("data/" + name, text));
    }
    return problems;
}

}  // namespace kru::consolux
