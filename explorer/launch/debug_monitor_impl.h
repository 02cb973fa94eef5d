// What a debug monitor does on each platform: gather this process's debug
// texts as one stream; the common part hands complete lines to the callback.
#pragma once

#include <memory>
#include <string>

#include "explorer/launch/debug_monitor.h"

namespace kru::launch {

class DebugMonitor::Impl {
public:
    explicit Impl(LineCallback onLine) : onLine_(std::move(onLine)) {}
    virtual ~Impl() = default;

    // Everything written so far (past what Clear dropped).
    virtual std::string Stream() = 0;
    virtual void Clear() = 0;
    // DebugMonitor::Failure; the Windows monitor cannot fail once it runs.
    virtual std::string Failure() { return std::string(); }

protected:
    // Delivers the complete lines in stream past what was delivered before.
    void Deliver(const std::string& stream);
    void ResetDelivery() { delivered_ = 0; }

private:
    LineCallback onLine_;
    size_t delivered_ = 0;
};

// The monitor of this platform (logFolder as DebugMonitor takes it); throws
// std::runtime_error when it cannot start.
std::unique_ptr<DebugMonitor::Impl> MakePlatformMonitor(DebugMonitor::LineCallback onLine,
                                                        const std::string& logFolder);

}  // namespace kru::launch
