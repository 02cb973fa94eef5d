// The debugger output of the code under test. Each text the module writes
// ends in a line end, so the monitor's lines with their '\n' back are the
// texts as written; a text that lacked its line end shows up joined to the
// next one.
#pragma once

#include <string>
#include <vector>

#include "explorer/launch/debug_monitor.h"

namespace kru::test {

class DebugCapture {
public:
    std::vector<std::string> texts() {
        std::vector<std::string> out = monitor_.Lines();
        for (std::string& line : out) line += '\n';
        return out;
    }
    void clear() { monitor_.Clear(); }

private:
    kru::launch::DebugMonitor monitor_;
};

}  // namespace kru::test
