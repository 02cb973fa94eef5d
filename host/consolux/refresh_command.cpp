#include "host/consolux/refresh_command.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "host/consolux/result_text.h"
#include "host/launch/debug_monitor.h"
#include "host/launch/module_host.h"

namespace consolux {

namespace {


// The monitor's reader thread prints lines while the main thread may print
// too.
class LinePrinter {
public:
    void Print(const std::string& line) {
        std::lock_guard<std::mutex> guard(mutex_);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        ++printed_;
    }
    size_t printed() {
        std::lock_guard<std::mutex> guard(mutex_);
        return printed_;
    }

private:
    std::mutex mutex_;
    size_t printed_ = 0;
};

}  // namespace

int RunRefresh(const RefreshRequest& request) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(request.module), error)) {
        throw std::runtime_error("module " + request.module + " not found");
    }
    // Opened before the module runs, so a document that does not parse stops
    // here with the file untouched.
    std::unique_ptr<kruhost::Database> database = kruhost::Database::Open(request.database);
    for (const kruhost::Fault& fault : request.faults) database->AddFault(fault);

    // A bare file name would send dlopen to the library search path and
    // LoadLibraryExA's altered search wants a full path: load by full path.
    const std::string full = std::filesystem::absolute(std::filesystem::path(request.module), error).string();
    ModuleHost host(error ? request.module : full);

    LinePrinter printer;
    HRESULT result = S_OK;
    {
        DebugMonitor monitor([&printer](const std::string& line) { printer.Print(line); });
        result = host.CreateExpert();
        if (SUCCEEDED(result)) {
            host.SetConfiguration(database->configuration());
            result = host.Refresh();
            host.ReleaseExpert();
        } else {
            std::printf("%s returned %s\n", kCreateResourceExpertName, ResultText(result).c_str());
        }
        // A last piece without a line end is still shown.
        const std::vector<std::string> lines = monitor.Lines();
        for (size_t i = printer.printed(); i < lines.size(); ++i) printer.Print(lines[i]);
    }

    std::printf("Refresh: %s\n", ResultText(result).c_str());
    std::fflush(stdout);
    int exitCode = FAILED(result) ? 1 : 0;
    const long kept = database->outstandingReferences();
    if (kept != 0) {
        std::fprintf(stderr, "consolux: warning: the module kept %ld host reference%s\n", kept, kept == 1 ? "" : "s");
        exitCode = 1;
    }
    return exitCode;
}

}  // namespace consolux
