#include "boards/stale_map_value.h"

#include <algorithm>

#include "boards/name_case.h"

namespace {

// The driver's dialog and display settings that share the configuration key,
// folded.
const char* const kKeptValues[] = {"DIAGDLG", "MAXBUFDLG", "HISTDLG", "REFRESHMODE", "HISTOLOGMODE", "PROPPAGES"};

}  // namespace

bool IsStaleMapValue(std::string_view name, const std::vector<std::string>& installedEntries) {
    if (name.find('\0') != std::string_view::npos) return false;
    const std::string folded = FoldedName(name);
    for (const char* kept : kKeptValues) {
        if (folded == kept) return false;
    }
    // A key may hold thousands of stale entries: a search, not a walk of all boards.
    return !std::binary_search(installedEntries.begin(), installedEntries.end(), folded);
}
