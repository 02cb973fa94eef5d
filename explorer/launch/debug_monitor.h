// DebugMonitor: captures the OutputDebugStringA texts of this process while
// it lives, as a debug monitor shows them.
//
// native: points KRU_DEBUG_LOG at a file of its own (the old value comes
// back at destruction) and reads it. Windows: takes the debug-print
// exception that OutputDebugStringA raises in this process, as a debugger
// does, in a vectored exception handler, so the text never reaches the DBWIN
// buffer (a debugger attached to the process takes it first). One monitor at
// a time per process. The constructor throws std::runtime_error when it
// cannot start.
//
// Texts are joined in the order written and split at line ends: each entry
// is one line without its '\n'; a text without a line end runs into the next
// one, and a last unterminated piece is an entry of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kru::launch {

class DebugMonitor {
public:
    using LineCallback = std::function<void(const std::string& line)>;

    // onLine, when given, is called for each complete line as it arrives, on
    // a thread of the monitor (on Windows the writer's). native: logFolder, when given, holds the log
    // as a temporary file of the run (removed at destruction; left by a
    // killed process, kru::platform::RemoveStaleReplacements clears it), so that nothing
    // of the run is left outside that folder; else a scratch folder does.
    explicit DebugMonitor(LineCallback onLine = LineCallback(), const std::string& logFolder = std::string());
    ~DebugMonitor();
    DebugMonitor(const DebugMonitor&) = delete;
    DebugMonitor& operator=(const DebugMonitor&) = delete;

    // Every line written before the call, in order.
    std::vector<std::string> Lines();
    // Forgets what was captured so far.
    void Clear();
    // Why the texts could not all be read (natively: the log is no longer a
    // regular file, a FIFO put in its place, say); "" while nothing failed.
    // The lines read before the failure are still given.
    std::string Failure();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kru::launch
