#include "drivers/pixo/board_list.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kru::drivers {

namespace {

// More boards than any bus holds; bounds what a list can make us allocate.
constexpr uint32_t kMaxBoards = 1024;

struct FailWords {
    bool count = false, serial = false, pciId = false, revision = false;
};

// Cuts the text at each separator and folds each piece, so case does not matter. Adjacent
// separators give empty pieces, which are skipped: "serial, pciid" yields "serial", "" and
// "pciid". Empty text is accepted and sets nothing.
bool ParseFailList(const std::string& text, FailWords& words) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of(" \t,", pos);
        const std::string word = FoldedName(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (word == "count") {
            words.count = true;
        } else if (word == "serial") {
            words.serial = true;
        } else if (word == "pciid") {
            words.pciId = true;
        } else if (word == "revision") {
            words.revision = true;
        } else if (!word.empty()) {
            return false;
        }
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return true;
}

// "board<N>", N in decimal without leading zeros.
bool BoardIndex(const std::string& folded, uint32_t& index) {
    static const std::string kPrefix = "board";
    if (folded.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    const std::string digits = folded.substr(kPrefix.size());
    // Four digits at most keep stoul from overflowing. "board0" passes and "board01" does not;
    // "board1024" gets through here but fails the range check below.
    if (digits.empty() || digits.size() > 4 || (digits.size() > 1 && digits[0] == '0')) return false;
    if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
    index = static_cast<uint32_t>(std::stoul(digits));
    return index < kMaxBoards;
}

// Fills the optional only on success, so a key that never appears stays distinguishable from one
// given as 0.
bool ParseNumberKey(const std::string& value, std::optional<uint32_t>& out) {
    uint32_t number = 0;
    if (!ParseIniNumber(value, number)) return false;
    out = number;
    return true;
}

using Items = std::vector<std::pair<std::string, std::string>>;

bool ParseBoard(const Items& items, StandInBoard& board, bool& failCount) {
    for (const auto& item : items) {
        const std::string key = FoldedName(item.first);
        if (key == "serial") {
            if (!ParseNumberKey(item.second, board.serial)) return false;
        } else if (key == "pciid") {
            if (!ParseNumberKey(item.second, board.pciId)) return false;
        } else if (key == "revision") {
            if (!ParseNumberKey(item.second, board.revision)) return false;
        } else if (key == "fail") {
            FailWords words;
            if (!ParseFailList(item.second, words)) return false;
            board.failSerial = words.serial;
            board.failPciId = words.pciId;
            board.failRevision = words.revision;
            failCount = failCount || words.count;
        } else {
            return false;
        }
    }
    return true;
}

bool ParseBus(const Items& items, std::optional<uint32_t>& count, bool& failCount) {
    for (const auto& item : items) {
        const std::string key = FoldedName(item.first);
        if (key == "count") {
            if (!ParseNumberKey(item.second, count)) return false;
        } else if (key == "fail") {
            FailWords words;
            if (!ParseFailList(item.second, words) || words.serial || words.pciId || words.revision) return false;
            failCount = failCount || words.count;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

const StandInBoard* BoardList::FindBySerial(uint32_t serialNumber) const {
    for (const StandInBoard& board : boards) {
        // Boards without a serial are passed over, but failSerial is not consulted. The pointer
        // refers into the vector and lasts only until that changes.
        if (board.serial && *board.serial == serialNumber) return &board;
    }
    return nullptr;
}

bool ParseBoardList(const IniDocument& document, BoardList& list) {
    std::map<uint32_t, StandInBoard> byIndex;
    std::optional<uint32_t> busCount;
    bool failCount = false;
    // One pass over the sections: a search for each of them would make a
    // long list quadratic.
    for (const auto& [section, items] : document.Sections()) {
        const std::string folded = FoldedName(section);
        uint32_t index = 0;
        if (folded == "bus") {
            if (!ParseBus(items, busCount, failCount)) return false;
        } else if (BoardIndex(folded, index)) {
            // The document refuses a section given twice in any letter case,
            // so each index arrives once.
            if (!ParseBoard(items, byIndex[index], failCount)) return false;
        } else {
            return false;
        }
    }
    if (!byIndex.empty() && byIndex.rbegin()->first + 1 != byIndex.size()) return false;

    BoardList parsed;
    for (auto& entry : byIndex) parsed.boards.push_back(entry.second);
    parsed.count = busCount ? *busCount : static_cast<uint32_t>(parsed.boards.size());
    parsed.failCount = failCount;
    list = std::move(parsed);
    return true;
}

}  // namespace kru::drivers
