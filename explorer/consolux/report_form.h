// How a command prints what it found: --json, --quiet and --brief, of which
// a command line names at most one.
#pragma once

namespace kru::consolux {

// kText: the report in full (no option); kJson: one JSON document (refresh,
// show, check, registry); kQuiet: the result line alone, kBrief: a line a
// board and a line a kind of change (refresh).
enum class ReportForm { kText, kJson, kQuiet, kBrief };

}  // namespace kru::consolux
