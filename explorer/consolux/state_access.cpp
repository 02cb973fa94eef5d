#include "explorer/consolux/state_access.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "boards/interface_name.h"
#include "drivers/common/ini_text.h"
#include "drivers/pixocfm/interface_text.h"
#include "explorer/launch/registry_text.h"
#include "explorer/launch/shared_mutex.h"
#include "explorer/launch/whole_file.h"
#include "platform/environment.h"
#include "platform/file_replace.h"
#include "platform/native_hive.h"
#include "platform/paths.h"
#include "platform/winapi.h"

namespace fs = std::filesystem;

namespace kru::consolux {

namespace {

// The module's board map lock (boards/board_map_lock.h), held by a refresh
// around the map, the interface files and pixoconf.ini, and how long the
// module waits for it.
const char kBoardMapLock[] = "Global\\PIXO KORU board map";
const DWORD kBoardMapWaitMilliseconds = 30000;

// Whether the lock files of the hive or of a named mutex beside it exist.
bool HasRegistryLocks(const StateFolder& state) {
    std::error_code error;
    if (fs::exists(fs::path(state.Hive() + ".lock"), error)) return true;
    const std::string mutexes = fs::path(state.Hive()).filename().string() + ".mutex.";
    for (fs::directory_iterator entry(fs::path(state.folder()), error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().rfind(mutexes, 0) == 0) return true;
    }
    return false;
}

bool Vanished(const std::error_code& error) { return error == std::errc::no_such_file_or_directory; }

// Copies one file of the machine (a link as a link) when it is there.
void CopyMachineFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(from, error);
    if (!error && fs::is_symlink(status)) {
        fs::copy_symlink(from, to, error);
    } else if (!error && fs::is_regular_file(status)) {
        fs::copy_file(from, to, error);
    } else if (!error || Vanished(error)) {
        return;  // not there, or no file: the refresh finds it so in the copy too
    }
    if (error && !Vanished(error))
        throw std::runtime_error("cannot copy " + from.string() + " for a dry run: " + error.message());
}

// The camera files an interface file names, when it reads as one.
std::vector<std::string> CamerasOf(const fs::path& interfaceFile) {
    std::string text;
    try {
        text = kru::launch::ReadWholeFile(interfaceFile.string());
    } catch (const std::runtime_error&) {
        return {};  // the refresh meets the same file in the copy, and says so
    }
    drivers::IniDocument document;
    InterfaceDescription description{};
    InterfaceSecondary secondary{};
    if (!drivers::ParseIniText(text, document).ok() ||
        !drivers::ReadInterfaceFields(document, description, secondary)) {
        return {};
    }
    std::vector<std::string> cameras;
    for (const auto& camera : description.cameraFile) {
        const std::string name(camera, strnlen(camera, sizeof camera));
        // A name of the data folder itself; the driver opens no other.
        if (!name.empty() && name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..")
            cameras.push_back(name);
    }
    return cameras;
}

// The files a refresh reads, and only those: the board list, the hive and
// its log, the database document, pixoconf.ini, the interface files of
// data/ and the camera files they name. Locks, the new files of writers,
// debug logs and whatever else the folder holds stay out.
void CopyMachine(const StateFolder& state, const StateFolder& copy) {
    std::error_code error;
    for (const std::string& folder : {copy.folder(), copy.Data(), copy.Windows()}) {
        fs::create_directory(fs::path(folder), error);
        if (error) throw std::runtime_error("cannot create " + folder + " for a dry run: " + error.message());
    }
    for (const auto& file : {std::make_pair(state.Boards(), copy.Boards()), std::make_pair(state.Hive(), copy.Hive()),
                             std::make_pair(state.Hive() + ".log", copy.Hive() + ".log"),
                             std::make_pair(state.Database(), copy.Database())}) {
        CopyMachineFile(fs::path(file.first), fs::path(file.second));
    }
    CopyMachineFile(fs::path(state.Windows()) / "pixoconf.ini", fs::path(copy.Windows()) / "pixoconf.ini");
    std::set<std::string> named;
    const fs::path data(state.Data());
    for (fs::directory_iterator entry(data, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!IsInterfaceFileOnDisk(name) || kru::platform::IsReplacementName(name)) continue;
        named.insert(name);
        for (const std::string& camera : CamerasOf(entry->path())) {
            named.insert(fs::path(kru::platform::WithCaseOnDisk((data / camera).string())).filename().string());
        }
    }
    if (error && !Vanished(error))
        throw std::runtime_error("cannot list " + data.string() + " for a dry run: " + error.message());
    for (const std::string& name : named) CopyMachineFile(data / name, fs::path(copy.Data()) / name);
}

// The board map lock held for a scope.
class BoardMapHold {
public:
    BoardMapHold(const StateFolder& state, const kru::launch::FileLock::WaitNote& onWait)
        : mutex_(kru::launch::OpenSharedMutex(kBoardMapLock)) {
        if (!mutex_) throw std::runtime_error(std::string("cannot make the board map lock ") + kBoardMapLock);
        DWORD waited = WaitForSingleObject(mutex_.get(), /*dwMilliseconds=*/0);
        if (waited == WAIT_TIMEOUT) {
            if (onWait) onWait();
            waited = WaitForSingleObject(mutex_.get(), kBoardMapWaitMilliseconds);
        }
        // WAIT_ABANDONED: its holder died; the files are what it left.
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            throw std::runtime_error("the board map lock was held for " +
                                     std::to_string(kBoardMapWaitMilliseconds / 1000) + " s; no consistent copy of " +
                                     state.folder() + " for a dry run");
        }
    }
    ~BoardMapHold() { ReleaseMutex(mutex_.get()); }
    BoardMapHold(const BoardMapHold&) = delete;
    BoardMapHold& operator=(const BoardMapHold&) = delete;

private:
    UniqueKernelHandle mutex_;
};

}  // namespace

std::unique_ptr<kru::launch::FileLock> LockState(const StateFolder& state, StateAccess access,
                                                 const kru::launch::FileLock::WaitNote& onWait) {
    if (access == StateAccess::kShared) {
        state.Check();
        auto lock =
            std::make_unique<kru::launch::FileLock>(state.LockFile(), kru::launch::FileLock::Mode::kShared, onWait);
        if (!HasUnfinishedReset(state)) return lock;
        // A reset was killed partway: the folder is made whole (the old
        // machine or the new one) under the lock a reset takes, first.
        lock.reset();
        {
            const kru::launch::FileLock alone(state.LockFile(), kru::launch::FileLock::Mode::kExclusive, onWait);
            FinishOrDiscardReset(state);
        }
        return std::make_unique<kru::launch::FileLock>(state.LockFile(), kru::launch::FileLock::Mode::kShared, onWait);
    }
    RequireSeedable(state);
    std::error_code error;
    fs::create_directories(fs::path(state.folder()), error);
    if (error) throw std::runtime_error("cannot create state folder " + state.folder() + ": " + error.message());
    return std::make_unique<kru::launch::FileLock>(state.LockFile(), kru::launch::FileLock::Mode::kExclusive, onWait);
}

void CopyStateForDryRun(const StateFolder& state, const StateFolder& copy) {
    state.Activate();
    std::optional<BoardMapHold> boardMap;
    std::optional<kru::launch::FileLock> hive;
    // A folder whose lock files are not there has had no writer of the
    // registry or the board bookkeeping: a dry run does not make them (it
    // leaves the folder byte for byte as it was).
    if (kru::launch::RegistryIsHiveFile() && HasRegistryLocks(state)) {
        // The board map lock first, then the hive's, in the module's order;
        // each waited for as the module and the registry wait, and said.
        boardMap.emplace(state, [] { std::fprintf(stderr, "consolux: waiting for the board map lock\n"); });
        std::string why;
        const std::optional<uint64_t> wait =
            kru::hivelog::LockWaitMilliseconds(kru::platform::GetEnv("KRU_REGISTRY_LOCK_WAIT_MS"), why);
        if (!wait) throw std::runtime_error(why);
        const std::string lock = state.Hive() + ".lock";
        try {
            hive.emplace(
                lock, kru::launch::FileLock::Mode::kExclusive,
                [&lock] { std::fprintf(stderr, "consolux: waiting for the hive's lock %s\n", lock.c_str()); },
                std::chrono::milliseconds(*wait));
        } catch (const std::runtime_error& error) {
            throw std::runtime_error(std::string(error.what()) + "; no consistent copy of " + state.folder() +
                                     " for a dry run");
        }
    }
    CopyMachine(state, copy);
}

}  // namespace kru::consolux
