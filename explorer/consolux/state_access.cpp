#include "explorer/consolux/state_access.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "explorer/launch/registry_text.h"
#include "explorer/launch/shared_mutex.h"
#include "platform/file_replace.h"
#include "platform/winapi.h"

namespace fs = std::filesystem;

namespace kru::consolux {

namespace {

// The module's board map lock (boards/board_map_lock.h), held by a refresh
// around the map, the interface files and pixoconf.ini, and how long the
// module waits for it.
const char kBoardMapLock[] = "Global\\PIXO KORU board map";
const DWORD kBoardMapWaitMilliseconds = 30000;

// What a copy of the machine leaves out: files of running (or killed)
// writers and the locks, which belong to the processes of the original.
bool LeftOutOfCopy(const std::string& name, const StateFolder& state) {
    return kru::platform::IsReplacementName(name) || name == fs::path(state.LockFile()).filename().string() ||
           name == "registry.reg.lock" || name.rfind("registry.reg.mutex.", 0) == 0;
}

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

void CopyTree(const fs::path& from, const fs::path& to, const StateFolder& state) {
    std::error_code error;
    fs::create_directory(to, error);
    if (error) throw std::runtime_error("cannot create " + to.string() + " for a dry run: " + error.message());
    for (fs::directory_iterator entry(from, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (LeftOutOfCopy(name, state)) continue;
        std::error_code entryError;
        const fs::file_status status = entry->symlink_status(entryError);
        if (!entryError && fs::is_symlink(status)) {
            fs::copy_symlink(entry->path(), to / name, entryError);
        } else if (!entryError && fs::is_directory(status)) {
            CopyTree(entry->path(), to / name, state);
        } else if (!entryError && fs::is_regular_file(status)) {
            fs::copy_file(entry->path(), to / name, entryError);
        }
        if (entryError && !Vanished(entryError)) {
            throw std::runtime_error("cannot copy " + entry->path().string() +
                                     " for a dry run: " + entryError.message());
        }
    }
    if (error && !Vanished(error))
        throw std::runtime_error("cannot list " + from.string() + " for a dry run: " + error.message());
}

// The board map lock held for a scope.
class BoardMapHold {
public:
    explicit BoardMapHold(const StateFolder& state) : mutex_(kru::launch::OpenSharedMutex(kBoardMapLock)) {
        if (!mutex_) throw std::runtime_error(std::string("cannot make the board map lock ") + kBoardMapLock);
        const DWORD waited = WaitForSingleObject(mutex_.get(), kBoardMapWaitMilliseconds);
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
        // The board map lock first, then the hive's, in the module's order.
        boardMap.emplace(state);
        hive.emplace(state.Hive() + ".lock", kru::launch::FileLock::Mode::kExclusive);
    }
    CopyTree(fs::path(state.folder()), fs::path(copy.folder()), state);
}

}  // namespace kru::consolux
