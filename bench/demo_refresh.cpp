// One refresh, for counting instructions: loads the module and refreshes
// once through BenchHost::Refresh, the function the instruction count is
// limited to. The machine is the demo machine (demo/ copied into a fresh
// temporary folder: board list, interface and camera files, and the registry
// seed used as the hive), or with --boards a benchmark machine
// (bench_machine.h). Debug lines go to a log file in the temporary folder.
// Exit code 0 when the refresh returned S_OK and every host reference came
// back, 1 when not, 2 for a bad command line or a machine that cannot be made.
//
// usage: demo_refresh [--demo=FOLDER] [--module=PATH]
//                     [--boards=N [--values=V] [--new]]
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "bench/bench_machine.h"
#include "explorer/launch/scoped_env.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_folders.h"

using kru::bench::BenchHost;
using kru::bench::BenchMachineShape;
using kru::bench::BenchMachine;

namespace fs = std::filesystem;

namespace {

// The number after "--name=", or false when arg is not that option.
bool NumberOption(const std::string& arg, const std::string& name, unsigned& value) {
    const std::string prefix = "--" + name + "=";
    if (arg.compare(0, prefix.size(), prefix) != 0) return false;
    size_t used = 0;
    const unsigned long parsed = std::stoul(arg.substr(prefix.size()), &used);
    if (used != arg.size() - prefix.size() || parsed > 100000) throw std::invalid_argument("bad " + arg);
    value = static_cast<unsigned>(parsed);
    return true;
}

int Refresh(const std::string& module) {
    HRESULT result = E_FAIL;
    long kept = 0;
    unsigned long calls = 0;
    {
        BenchHost host(module);
        kru::bench::ResetRegistryCalls();
        result = host.Refresh();
        calls = kru::bench::RegistryCalls();
        kept = host.database().outstandingReferences();
    }
    std::printf("Refresh: 0x%08X, references kept: %ld, registry calls: %lu\n", static_cast<unsigned>(result), kept,
                calls);
    return result == S_OK && kept == 0 ? 0 : 1;
}

int RefreshDemo(const fs::path& demo, const std::string& module) {
    kru::test::ScratchFolder folder;
    const fs::path root(folder.path());
    fs::copy(demo / "data", root / "data", fs::copy_options::recursive);
    fs::copy_file(demo / "boards.ini", root / "boards.ini");
    fs::copy_file(demo / "registry.reg", root / "registry.reg");
    fs::create_directory(root / "windows");

    kru::launch::ScopedEnv environment;
    environment.Set("PIXO_BOARDS", (root / "boards.ini").string());
    environment.Set("PIXO_DATA_DIR", (root / "data").string());
    environment.Set("KRU_REGISTRY", (root / "registry.reg").string());
    environment.Set("KRU_WINDIR", (root / "windows").string());
    environment.Set("KRU_DEBUG_LOG", (root / "debug.log").string());

    return Refresh(module);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        fs::path demo = kru::test::SourceFolder() + "/demo";
        std::string module = BenchHost::BuiltModule();
        BenchMachineShape shape;
        shape.known = true;
        bool machine = false;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg.rfind("--demo=", 0) == 0) {
                demo = arg.substr(7);
            } else if (arg.rfind("--module=", 0) == 0) {
                module = arg.substr(9);
            } else if (NumberOption(arg, "boards", shape.boards)) {
                machine = true;
            } else if (NumberOption(arg, "values", shape.values)) {
            } else if (arg == "--new") {
                shape.known = false;
            } else {
                throw std::invalid_argument("unknown argument " + arg);
            }
        }
        if (!machine) return RefreshDemo(demo, module);
        BenchMachine bench(shape);
        return Refresh(module);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "demo_refresh: %s\n", error.what());
        return 2;
    }
}
