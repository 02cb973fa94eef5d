#include "boards/stale_map_value.h"

namespace {

// The driver's dialog and display settings that share the configuration key.
const char* const kKeptValues[] = {"DiagDlg", "MaxBufDlg", "HistDlg", "RefreshMode", "HistoLogMode", "PropPages"};

}  // namespace

bool IsStaleMapValue(std::string_view name, const std::vector<std::string>& installedEntries) {
    if (name.find('\0') != std::string_view::npos) return false;
    for (const char* kept : kKeptValues) {
        if (name == kept) return false;
    }
    for (const std::string& entry : installedEntries) {
        if (name == entry) return false;
    }
    return true;
}
