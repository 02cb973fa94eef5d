#include "host/consolux/refresh_command.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "expert/resource_expert_interface.h"
#include "host/consolux/output.h"
#include "host/consolux/result_text.h"
#include "platform/debug_monitor.h"
#include "platform/host_export.h"
#include "platform/module_loader.h"

namespace consolux {

namespace {


// The monitor's reader thread prints lines while the main thread may print
// too.
class LinePrinter {
public:
    void Print(const std::string& line) {
        std::lock_guard<std::mutex> guard(mutex_);
        WriteOutput(line + "\n");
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

struct ExpertReleaser {
    void operator()(IkruResourceExpert* expert) const { expert->Release(); }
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
    LoadedModule module(error ? request.module : full);
    if (!module.loaded()) throw std::runtime_error("cannot load module " + request.module + ": " + module.Error());
    auto create = reinterpret_cast<KruCreateResourceExpertFn>(KruFindHostExport(module, kCreateResourceExpertName, kCreateResourceExpertOrdinal));
    if (create == nullptr) {
        throw std::runtime_error("module " + request.module + " has no " + kCreateResourceExpertName + ": " + module.Error());
    }

    LinePrinter printer;
    HRESULT result = S_OK;
    {
        DebugMonitor monitor([&printer](const std::string& line) { printer.Print(line); });
        IkruResourceExpert* raw = nullptr;
        result = create(CLSID_ResourceExpert, &raw);
        if (SUCCEEDED(result) && raw != nullptr) {
            std::unique_ptr<IkruResourceExpert, ExpertReleaser> expert(raw);
            expert->SetConfiguration(database->configuration(), 0);
            // The host passes its own window object; the module only checks
            // that there is one.
            int target = 0;
            result = expert->Refresh(&target, 1);
        } else {
            WriteOutput(std::string(kCreateResourceExpertName) + " returned " + ResultText(result) + "\n");
            if (SUCCEEDED(result)) result = E_POINTER;  // success without an expert
        }
        // A last piece without a line end is still shown.
        const std::vector<std::string> lines = monitor.Lines();
        for (size_t i = printer.printed(); i < lines.size(); ++i) printer.Print(lines[i]);
    }

    WriteOutput("Refresh: " + ResultText(result) + "\n");
    int exitCode = FAILED(result) ? 1 : 0;
    // The module sees only a failed commit; say which file and why.
    if (!database->writeFailure().empty()) {
        std::fprintf(stderr, "consolux: %s\n", database->writeFailure().c_str());
        exitCode = 1;
    }
    const long kept = database->outstandingReferences();
    if (kept != 0) {
        std::fprintf(stderr, "consolux: warning: the module kept %ld host reference%s\n", kept, kept == 1 ? "" : "s");
        exitCode = 1;
    }
    return exitCode;
}

}  // namespace consolux
