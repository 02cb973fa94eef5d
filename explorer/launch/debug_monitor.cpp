/*
 * Splits the debug text that a platform monitor gathers into lines, on request through Lines and
 * as they complete through Deliver. Only Lines gives an unfinished last line.
 */
#include "explorer/launch/debug_monitor.h"

#include "explorer/launch/debug_monitor_impl.h"

namespace kru::launch {

namespace {

// Splits a captured stream into lines; the last piece counts even without
// its line end.
std::vector<std::string> SplitLines(const std::string& stream) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < stream.size()) {
        size_t end = stream.find('\n', start);
        if (end == std::string::npos) end = stream.size();
        lines.push_back(stream.substr(start, end - start));
        // Steps over the line end, so a final '\n' adds no empty entry, while "a\n\nb" keeps its
        // empty middle line.
        start = end + 1;
    }
    return lines;
}

}  // namespace

// Takes the whole stream, not just its new part, because delivered_ is an offset into it: after
// "ab\ncd" it is 3, and "cd" waits for its '\n'.
void DebugMonitor::Impl::Deliver(const std::string& stream) {
    if (!onLine_) return;
    for (;;) {
        const size_t end = stream.find('\n', delivered_);
        if (end == std::string::npos) return;
        onLine_(stream.substr(delivered_, end - delivered_));
        delivered_ = end + 1;
    }
}

DebugMonitor::DebugMonitor(LineCallback onLine, const std::string& logFolder)
    : impl_(MakePlatformMonitor(std::move(onLine), logFolder)) {}

DebugMonitor::~DebugMonitor() = default;

std::vector<std::string> DebugMonitor::Lines() { return SplitLines(impl_->Stream()); }

void DebugMonitor::Clear() { impl_->Clear(); }

std::string DebugMonitor::Failure() { return impl_->Failure(); }

}  // namespace kru::launch
