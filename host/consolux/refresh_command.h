// `consolux refresh`: one refresh of the state's database by the module,
// as the host explorer runs it.
#pragma once

#include <string>
#include <vector>

#include "host/database.h"

namespace consolux {

struct RefreshRequest {
    std::string module;    // path of the module, platform form
    std::string database;  // path of the database document, platform form
    std::vector<kruhost::Fault> faults;
};

// Loads the module, creates the expert, hands it the database opened from
// request.database, runs Refresh(target, 1) and releases the expert. Each
// debug line of the module goes to stdout as it arrives, then the line
// "Refresh: <result>"; a reference the module kept adds a warning line on
// stderr. Only the module's database commit writes the document. Returns
// the exit code: 0 for a success with every reference back, 1 otherwise.
// Throws std::runtime_error (naming the file) when the module cannot be
// loaded or lacks the export, or the document cannot be opened; nothing has
// been written then.
int RunRefresh(const RefreshRequest& request);

}  // namespace consolux
