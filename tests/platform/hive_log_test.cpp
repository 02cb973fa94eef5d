// The native hive's log between processes: a half record at its end and
// another process's record of the same length, writers killed while
// readers read and processes fold, a hive saved by an editor, and hives
// and logs that cannot be used.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/native_hive.h"
#include "platform/winapi.h"
#include "tests/platform/file_size.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scratch_registry.h"

namespace {

using ::testing::HasSubstr;
using kru::test::FileSize;

const char kKey[] = "SOFTWARE\\Harnwick\\Map";
const char kSeed[] = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Map]\n\"Seed\"=\"s\"\n";

// Runs work in a child process; ends it with exit (what a process does
// at its end is done) or _exit (as if killed: nothing more is done).
enum class Ending { kExit, kKilled };
int InChild(Ending ending, const std::function<int()>& work) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        const int code = work();
        if (ending == Ending::kExit) std::exit(code);
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

LONG SetValue(const char* name, const std::string& data) {
    UniqueHkey key;
    const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, key.put());
    if (opened != ERROR_SUCCESS) return opened;
    return RegSetValueExA(key.get(), name, 0, REG_SZ, (const BYTE*)data.c_str(), DWORD(data.size() + 1));
}

// The value names of the map as a process that has never seen the hive
// reads them from the files on disk (a fresh process); nullopt when a call
// fails.
std::optional<std::set<std::string>> NamesInFreshProcess(const std::string& hive) {
    int pipes[2];
    if (pipe(pipes) != 0) return std::nullopt;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        kru::platform::SetEnv("KRU_REGISTRY", hive);
        UniqueHkey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) _exit(1);
        std::string names;
        for (DWORD index = 0;; ++index) {
            char name[64];
            DWORD size = sizeof name;
            const LONG status = RegEnumValueA(key.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) break;
            if (status != ERROR_SUCCESS) _exit(1);
            names += name;
            names += '\n';
        }
        _exit(write(pipes[1], names.data(), names.size()) == ssize_t(names.size()) ? 0 : 1);
    }
    close(pipes[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(pipes[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(got));
    close(pipes[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    std::set<std::string> names;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        names.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// A killed writer left half a record at the log's end; the next writer (a
// second process) cuts it and writes a record of exactly that length. A
// process that saw the half record must still see that record, and its own
// next change must not write over it.
TEST(HiveLogTest, ARecordOfTheLengthOfAHalfOneIsNotLost) {
    // Large enough that the log stays beside it.
    kru::test::ScratchRegistry registry(kSeed + ("\"Filler\"=\"" + std::string(1000, 'f') + "\"\n"));
    const std::string hive = registry.HivePath();
    const std::string log = hive + ".log";
    // A log, left by a process that was killed, that this process reads.
    ASSERT_EQ(0, InChild(Ending::kKilled, [] { return SetValue("First", "first") == ERROR_SUCCESS ? 0 : 1; }));
    ASSERT_GT(FileSize(log), 0);
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, key.put()));
    DWORD size = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), "First", nullptr, nullptr, nullptr, &size));

    // The length of the other process's record, from the same change made on
    // a copy of the files.
    const std::string data(40, 'd');
    long length = 0;
    {
        kru::test::ScratchFolder copy;
        copy.Write("registry.reg", kru::launch::ReadWholeFile(hive));
        copy.Write("registry.reg.log", kru::launch::ReadWholeFile(log));
        const long before = FileSize(copy.File("registry.reg.log"));
        ASSERT_EQ(0, InChild(Ending::kKilled, [&] {
                      kru::platform::SetEnv("KRU_REGISTRY", copy.File("registry.reg"));
                      return SetValue("Other", data) == ERROR_SUCCESS ? 0 : 1;
                  }));
        length = FileSize(copy.File("registry.reg.log")) - before;
    }
    const std::string frame = "; record 2 999 00000000\n";
    ASSERT_GT(length, long(frame.size()));

    // The half record, seen by this process.
    {
        std::FILE* file = std::fopen(log.c_str(), "ab");
        ASSERT_NE(nullptr, file);
        const std::string half = frame + std::string(size_t(length) - frame.size(), 'x');
        std::fwrite(half.data(), 1, half.size(), file);
        std::fclose(file);
    }
    const long torn = FileSize(log);
    ASSERT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key.get(), "Other", nullptr, nullptr, nullptr, &size));

    // The other process's change, acknowledged and in place of the half record.
    ASSERT_EQ(0, InChild(Ending::kKilled, [&] { return SetValue("Other", data) == ERROR_SUCCESS ? 0 : 1; }));
    ASSERT_EQ(torn, FileSize(log)) << "the other record is not of the half one's length";

    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), "Other", nullptr, nullptr, nullptr, &size));
    ASSERT_EQ(ERROR_SUCCESS, SetValue("Mine", "second"));
    EXPECT_EQ((std::set<std::string>{"Seed", "Filler", "First", "Mine", "Other"}), NamesInFreshProcess(hive));
}

// Writers killed at random while readers read and short-lived processes
// change a value and end (folding the log into the hive): no reader ever
// sees an error, and every change a writer was told was made is there for
// a fresh process.
TEST(HiveLogTest, KilledWritersReadersAndFoldersLoseNoAcknowledgedChange) {
    kru::test::ScratchRegistry registry(kSeed);
    const std::string hive = registry.HivePath();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int acks[2];
    ASSERT_EQ(0, pipe(acks));
    std::fflush(nullptr);
    // Each child reports a value's number on the pipe once its change is
    // acknowledged; writers are numbered from 0, folders from 100000.
    auto writer = [&](int id, Ending ending, int count) {
        const pid_t child = fork();
        if (child != 0) return child;
        close(acks[0]);
        for (int i = 0; i < count; ++i) {
            const int number = id * 1000 + i;
            const std::string name = "v" + std::to_string(number);
            if (SetValue(name.c_str(), std::string(size_t(number % 97), 'x')) != ERROR_SUCCESS) _exit(1);
            if (write(acks[1], &number, sizeof number) != sizeof number) _exit(1);
        }
        if (ending == Ending::kExit) std::exit(0);
        _exit(0);
    };
    std::vector<pid_t> readers;
    for (int r = 0; r < 2; ++r) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(acks[0]);
            close(acks[1]);
            while (std::chrono::steady_clock::now() < deadline) {
                UniqueHkey key;
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) _exit(1);
                for (DWORD index = 0;; ++index) {
                    char name[64];
                    DWORD nameSize = sizeof name;
                    BYTE data[128];
                    DWORD dataSize = sizeof data;
                    const LONG status =
                        RegEnumValueA(key.get(), index, name, &nameSize, nullptr, nullptr, data, &dataSize);
                    if (status == ERROR_NO_MORE_ITEMS) break;
                    if (status != ERROR_SUCCESS) _exit(2);
                }
            }
            _exit(0);
        }
        readers.push_back(child);
    }
    int round = 0;
    int killed = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        ++round;
        const pid_t victim = writer(round, Ending::kKilled, 1000);
        ASSERT_GE(victim, 0);
        ASSERT_GE(writer(100 + round, Ending::kExit, 3), 0);  // changes three values and folds
        usleep(useconds_t(20000 + (round * 7919) % 60000));
        if (kill(victim, SIGKILL) == 0) ++killed;
    }
    close(acks[1]);
    std::set<std::string> acknowledged;
    for (int number; read(acks[0], &number, sizeof number) == sizeof number;)
        acknowledged.insert("v" + std::to_string(number));
    close(acks[0]);
    int failures = 0;
    for (int status = 0; wait(&status) > 0;) {
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) ++failures;
    }
    EXPECT_EQ(0, failures) << "a reader saw an error or a writer's change failed";
    EXPECT_GT(killed, 0);
    const std::optional<std::set<std::string>> names = NamesInFreshProcess(hive);
    ASSERT_TRUE(names);
    std::vector<std::string> lost;
    for (const std::string& name : acknowledged) {
        if (names->count(name) == 0) lost.push_back(name);
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << acknowledged.size() << " acknowledged changes lost, first "
                              << lost.front();
    std::printf("storm: %d rounds, %d writers killed, %zu changes acknowledged\n", round, killed, acknowledged.size());
}

// A process that changed the hive writes it whole when it ends, so that an
// editor sees every value; a save from an editor is then read as saved,
// and a log a killed process left for the hive before never overrides it.
TEST(HiveLogTest, AHiveSavedByAnEditorIsReadAsSaved) {
    const struct {
        const char* row;
        std::function<std::string(std::string)> edit;
        std::set<std::string> names;
        const char* kept = nullptr;  // a line the edited hive holds after the next change
    } rows[] = {
        {"CRLF line ends",
         [](std::string text) {
             std::string crlf;
             for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
             return crlf;
         },
         {"Seed", "sn 1", "sn 2", "sn 3", "sn 4"}},
        {"a key appended",
         [](std::string text) {
             return text + "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Map\\Added]\n\"x\"=\"y\"\n";
         },
         {"Seed", "sn 1", "sn 2", "sn 3", "sn 4"}},
        {"a value appended, the final newline stripped",
         [](std::string text) {
             const size_t token = text.rfind("; log ");
             text.insert(token, "\"sn 5\"=\"img4\"\n");
             while (!text.empty() && text.back() == '\n') text.pop_back();
             return text;
         },
         {"Seed", "sn 1", "sn 2", "sn 3", "sn 4", "sn 5"}},
        {"the token line dropped",
         [](std::string text) { return text.substr(0, text.rfind("; log ")); },
         {"Seed", "sn 1", "sn 2", "sn 3", "sn 4"}},
        {"the last value continued at the file's end",
         [](std::string text) { return text.substr(0, text.rfind("; log ")) + "\"b\"=hex:01,02,\\\n"; },
         {"Seed", "sn 1", "sn 2", "sn 3", "sn 4", "b"}},
        {"the last value continued at the file's end, no final newline",
         [](std::string text) { return text.substr(0, text.rfind("; log ")) + "\"b\"=hex:01,02,\\"; },
         {"Seed", "sn 1", "sn 2", "sn 3", "sn 4", "b"}},
        {"a comment of the user's in the token line's place",
         [](std::string text) { return text.substr(0, text.rfind("; log ")) + "; log written by hand.\n"; },
         {"Seed", "sn 1", "sn 2", "sn 3", "sn 4"},
         "; log written by hand.\n"},
        {"a value removed, the token line kept",
         [](std::string text) {
             const size_t line = text.find("\"sn 2\"");
             return text.erase(line, text.find('\n', line) + 1 - line);
         },
         {"Seed", "sn 1", "sn 3", "sn 4"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        kru::test::ScratchRegistry registry(kSeed);
        const std::string hive = registry.HivePath();
        ASSERT_EQ(0, InChild(Ending::kExit, [] {
                      for (int i = 1; i <= 4; ++i) {
                          const std::string name = "sn " + std::to_string(i);
                          if (SetValue(name.c_str(), "img" + std::to_string(i - 1)) != ERROR_SUCCESS) return 1;
                      }
                      return 0;
                  }));
        // The hive itself holds the four entries; there is no log.
        const std::string folded = kru::launch::ReadWholeFile(hive);
        for (int i = 1; i <= 4; ++i) EXPECT_THAT(folded, HasSubstr("\"sn " + std::to_string(i) + "\"=\"img"));
        EXPECT_FALSE(std::filesystem::exists(hive + ".log"));
        // A killed process leaves a change in a log of this hive.
        ASSERT_EQ(0, InChild(Ending::kKilled, [] { return SetValue("Unfolded", "u") == ERROR_SUCCESS ? 0 : 1; }));
        ASSERT_TRUE(std::filesystem::exists(hive + ".log"));
        const std::string marked = kru::launch::ReadWholeFile(hive);

        kru::launch::WriteWholeFile(hive, row.edit(marked));
        EXPECT_EQ(row.names, NamesInFreshProcess(hive));
        EXPECT_EQ(std::nullopt, kru::hivelog::CheckHiveFiles(hive));
        // The next change starts a log of the edited hive's own.
        ASSERT_EQ(0, InChild(Ending::kKilled, [] { return SetValue("Later", "l") == ERROR_SUCCESS ? 0 : 1; }));
        std::set<std::string> later = row.names;
        later.insert("Later");
        EXPECT_EQ(later, NamesInFreshProcess(hive));
        EXPECT_EQ(std::nullopt, kru::hivelog::CheckHiveFiles(hive));
        if (row.kept != nullptr) {
            EXPECT_THAT(kru::launch::ReadWholeFile(hive), HasSubstr(row.kept));
        }
    }
}

// A hive or a log that cannot be used fails every call with ERROR_BADDB and
// is never written; the check names the file and the line.
TEST(HiveLogTest, HivesAndLogsThatCannotBeUsedFailAndAreNamed) {
    const std::string keyLine = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Map]\n";
    // A log made for the seed hive with the given records.
    const auto logOf = [](const std::vector<std::pair<uint64_t, std::string>>& records) {
        std::string log = kru::hivelog::Header(kru::hivelog::Hash(kSeed));
        for (const auto& record : records) {
            kru::hivelog::AppendFrame(log, record.first, record.second);
            log += record.second;
        }
        return log;
    };
    const std::string good = keyLine + "\"a\"=\"b\"\n\n";
    std::string badHash = logOf({{1, good}});
    badHash[badHash.size() - 3] = 'c';  // "b" becomes "c" after the hash was taken
    const struct {
        const char* row;
        std::string hive;
        std::optional<std::string> log;  // nullopt: none
        const char* special;             // "fifo", "folder" or "link" at the file named in special's place
        const char* specialFile;
        std::string file;
        size_t line;
        const char* what;
    } rows[] = {
        {"a hive line that does not parse", "REGEDIT4\n\n" + keyLine + "\"a\"=frob\n", std::nullopt, nullptr, nullptr,
         "registry.reg", 4, "does not parse"},
        {"a log line that does not parse", kSeed, logOf({{1, good}, {2, "\"a\"=frob\n\n"}}), nullptr, nullptr,
         "registry.reg.log", 9, "does not parse"},
        {"a log record that does not match its hash", kSeed, badHash, nullptr, nullptr, "registry.reg.log", 4, "hash"},
        {"a log record out of sequence", kSeed, logOf({{1, good}, {3, good}}), nullptr, nullptr, "registry.reg.log", 8,
         "record 3 where record 2"},
        {"a log that is not a log", kSeed, std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=\"b\"\n"), nullptr,
         nullptr, "registry.reg.log", 1, "not a log"},
        {"a log that is a FIFO", kSeed, std::nullopt, "fifo", ".log", "registry.reg.log", 0, "not a regular file"},
        {"a log that is a folder", kSeed, std::nullopt, "folder", ".log", "registry.reg.log", 0, "not a regular file"},
        {"a log that is a link", kSeed, std::nullopt, "link", ".log", "registry.reg.log", 0, "symbolic link"},
        {"a lock that is a FIFO", kSeed, std::nullopt, "fifo", ".lock", "registry.reg.lock", 0, "not a regular file"},
        {"a lock that is a folder", kSeed, std::nullopt, "folder", ".lock", "registry.reg.lock", 0,
         "not a regular file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        kru::test::ScratchRegistry registry;
        const std::string hive = registry.HivePath();
        kru::launch::WriteWholeFile(hive, row.hive);
        if (row.log) kru::launch::WriteWholeFile(hive + ".log", *row.log);
        if (row.special != nullptr) {
            const std::string path = hive + row.specialFile;
            const std::string kind = row.special;
            if (kind == "fifo") {
                ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
            }
            if (kind == "folder") {
                ASSERT_EQ(0, mkdir(path.c_str(), 0700));
            }
            if (kind == "link") {
                kru::launch::WriteWholeFile(hive + ".elsewhere", logOf({{1, good}}));
                ASSERT_EQ(0, symlink((hive + ".elsewhere").c_str(), path.c_str()));
            }
        }
        alarm(20);  // a FIFO opened for reading must not hang
        UniqueHkey key;
        EXPECT_EQ(ERROR_BADDB, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, key.put()));
        EXPECT_EQ(ERROR_BADDB, SetValue("x", "y"));
        const std::optional<kru::hivelog::Problem> problem = kru::hivelog::CheckHiveFiles(hive);
        alarm(0);
        EXPECT_EQ(row.hive, kru::launch::ReadWholeFile(hive));
        if (row.log) {
            EXPECT_EQ(*row.log, kru::launch::ReadWholeFile(hive + ".log"));
        }
        ASSERT_TRUE(problem);
        EXPECT_EQ(row.file, problem->file);
        EXPECT_EQ(row.line, problem->line);
        EXPECT_THAT(problem->what, HasSubstr(row.what));
    }
}

// KRU_REGISTRY_LOCK_WAIT_MS out of its bounds stops the file registry with
// a line that names it, rather than overflowing into no wait at all.
TEST(HiveLogTest, ALockWaitOutOfBoundsIsRefused) {
    kru::test::ScratchRegistry registry(kSeed);
    for (const char* text : {"-1", "18446744073709551616", "99999999999999999999999", "3600001", "10ms", " 5"}) {
        SCOPED_TRACE(text);
        const kru::launch::ScopedEnv wait("KRU_REGISTRY_LOCK_WAIT_MS", std::string(text));
        ::testing::internal::CaptureStderr();
        UniqueHkey key;
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, key.put()));
        EXPECT_EQ(ERROR_INVALID_PARAMETER, SetValue("x", "y"));
        EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                    HasSubstr(std::string("KRU_REGISTRY_LOCK_WAIT_MS=") + text + ": not a whole number from 0 to"));
    }
    for (const char* text : {"0", "3600000", ""}) {
        SCOPED_TRACE(text);
        const kru::launch::ScopedEnv wait("KRU_REGISTRY_LOCK_WAIT_MS", std::string(text));
        EXPECT_EQ(ERROR_SUCCESS, SetValue("x", "y"));
    }
}

}  // namespace
