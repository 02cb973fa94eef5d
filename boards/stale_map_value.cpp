#include "boards/stale_map_value.h"

#include <algorithm>

namespace {

// The driver's dialog and display settings that share the configuration key.
const char* const kKeptValues[] = {"DiagDlg", "MaxBufDlg", "HistDlg", "RefreshMode", "HistoLogMode", "PropPages"};

}  // namespace

bool IsStaleMapValue(std::string_view name, const std::vector<std::string>& installedEntries) {
    if (name.find('\0') != std::string_view::npos) return false;
    for (const char* kept : kKeptValues) {
        if (name == kept) return false;
    }
    // A key may hold thousands of stale entries: a search, not a walk of all boards.
    return !std::binary_search(installedEntries.begin(), installedEntries.end(), name,
                               [](std::string_view a, std::string_view b) { return a < b; });
}
