// `consolux refresh`: one refresh of the state's database by the module,
// as the host explorer runs it, and the report of what it changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "explorer/consolux/report_form.h"
#include "explorer/consolux/state_folder.h"
#include "explorer/database/database.h"

namespace kru::consolux {

struct RefreshRequest {
    std::string module;  // path of the module, platform form
    std::vector<kru::host::Fault> faults;
    ReportForm form = ReportForm::kText;
    bool dryRun = false;             // the state folder is a copy: the report says so
    std::optional<uint32_t> serial;  // the report tells of this board alone
};

// Loads the module, creates the expert, hands it the database opened from
// the state folder (which is active), runs Refresh(target, 1) and releases
// the expert, reading the machine before and after. Prints the report (or
// only the line "Refresh: <result>", the brief report, or the JSON
// document), limited to one board when asked, on stdout; a
// reference the module kept and a board list that is missing or does not
// parse add a warning line on stderr. Only the module's database commit
// writes the document. Returns the exit code: 0 for a success with every
// reference back, 1 for a failure, 3 when the module kept a reference
// (whatever the result). Throws std::runtime_error (naming the file) when
// the module cannot be loaded or lacks the export, or the document cannot
// be opened; nothing has been written then.
int RunRefresh(const StateFolder& state, const RefreshRequest& request);

}  // namespace kru::consolux
