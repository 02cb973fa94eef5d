// The native hive file: its text round trip, files that do not parse,
// changes made by another writer, and two processes writing at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/environment.h"
#include "platform/owners.h"
#include "platform/reg_text.h"
#include "platform/scratch_folder.h"
#include "platform/scratch_registry.h"
#include "platform/winapi.h"
#include "tests/drivers/test_environment.h"

namespace {

using namespace std::string_literals;

const char kConfiguration[] = "SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT\\1.0\\Configuration";

TEST(RegistryTextTest, FormatThenParseKeepsEveryValueExactly) {
    kru::regtext::Document document;
    kru::regtext::Key key;
    key.path = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Mixed \"Case\"";
    key.values = {
        {"", kru::regtext::kString, {'d', 0}, false},
        {"quote\" and \\", kru::regtext::kString, {'a', '\\', '"', 0}, false},
        {"no zero", kru::regtext::kString, {'i', 'm', 'g'}, false},
        {"line break", kru::regtext::kString, {'a', '\n', 'b', 0}, false},
        {"dword", kru::regtext::kDword, {0x0a, 0, 0, 0x80}, false},
        {"short dword", kru::regtext::kDword, {1, 2}, false},
        {"long blob", kru::regtext::kBinary, std::vector<uint8_t>(100, 0xab), false},
        {"high bytes \xe9", kru::regtext::kString, {0xe9, 0x81, 0}, false},
    };
    document.keys.push_back(key);
    const std::string text = kru::regtext::Format(document);
    kru::regtext::Document parsed;
    std::string error;
    ASSERT_TRUE(kru::regtext::Parse(text, parsed, error)) << error << "\n" << text;
    ASSERT_EQ(1u, parsed.keys.size());
    EXPECT_EQ(key.path, parsed.keys[0].path);
    ASSERT_EQ(key.values.size(), parsed.keys[0].values.size());
    for (size_t i = 0; i < key.values.size(); ++i) {
        SCOPED_TRACE(key.values[i].name);
        EXPECT_EQ(key.values[i].name, parsed.keys[0].values[i].name);
        EXPECT_EQ(key.values[i].type, parsed.keys[0].values[i].type);
        EXPECT_EQ(key.values[i].data, parsed.keys[0].values[i].data);
    }
    EXPECT_EQ(text, kru::regtext::Format(parsed));
}

// UTF-16LE with its byte order mark, from ASCII text.
std::string Utf16File(const std::string& text) {
    std::string utf16 = "\xff\xfe";
    for (char ch : text) {
        utf16.push_back(ch);
        utf16.push_back('\0');
    }
    return utf16;
}

TEST(RegistryTextTest, ReadsVersionFiveInUtf16) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Harnwick]\r\n"
        "\"A\"=\"x\"\r\n\"E\"=hex(2):25,00,41,00,00,00\r\n";
    std::string utf16 = "\xff\xfe";
    for (char ch : text) {
        utf16.push_back(ch);
        utf16.push_back('\0');
    }
    kru::regtext::Document parsed;
    std::string error;
    ASSERT_TRUE(kru::regtext::Parse(utf16, parsed, error)) << error;
    ASSERT_EQ(1u, parsed.keys.size());
    ASSERT_EQ(2u, parsed.keys[0].values.size());
    EXPECT_EQ(std::vector<uint8_t>({'x', 0}), parsed.keys[0].values[0].data);
    // The string types of a version 5 file are UTF-16; the narrow calls see
    // them in the ANSI code page.
    EXPECT_EQ(std::vector<uint8_t>({'%', 'A', 0}), parsed.keys[0].values[1].data);
}

TEST(RegistryTextTest, BadTextIsRefusedWithItsLine) {
    const struct {
        const char* row;
        std::string text;
    } cases[] = {
        {"no header", "[HKEY_LOCAL_MACHINE\\A]\n"},
        {"empty file", ""},
        {"value before any key", "REGEDIT4\n\"a\"=\"b\"\n"},
        {"unknown root", "REGEDIT4\n[HKEY_USERS\\A]\n"},
        {"unclosed key", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\n"},
        {"unclosed text", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"b\n"},
        {"bad dword", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=dword:12345678a\n"},
        {"bad hex", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex:0g\n"},
        {"continuation at the end of the file", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex:01,\\"},
        {"stray line", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\ngarbage\n"},
        // The registry calls would cut such a name at the zero byte.
        {"zero byte in a value name", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\0b\"=\"x\"\n"s},
        {"zero byte in a key name", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\0B]\n"s},
        {"zero character in a UTF-16 value name",
         Utf16File("Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"a") + std::string(2, '\0') +
             Utf16File("b\"=\"x\"\r\n").substr(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        kru::regtext::Document parsed;
        std::string error;
        EXPECT_FALSE(kru::regtext::Parse(c.text, parsed, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(HiveFileTest, HiveThatDoesNotParseFailsEveryCallAndIsNeverWritten) {
    const std::string broken = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"a\"=hex:zz\n";
    ScratchRegistry registry;
    KruWriteWholeFile(registry.HivePath(), broken);

    UniqueHkey key;
    EXPECT_EQ(ERROR_BADDB, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick", 0, KEY_ALL_ACCESS, key.put()));
    DWORD size = 0;
    EXPECT_EQ(ERROR_BADDB, RegQueryValueExA(HKEY_LOCAL_MACHINE, "x", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_BADDB, RegSetValueExA(HKEY_LOCAL_MACHINE, "x", 0, REG_SZ, (const BYTE*)"y", 2));
    UniqueHkey created;
    EXPECT_EQ(ERROR_BADDB, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, created.put(), nullptr));
    EXPECT_EQ(broken, KruReadWholeFile(registry.HivePath()));

    // Mended by hand, the hive works again.
    KruWriteWholeFile(registry.HivePath(), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"a\"=\"b\"\n");
    size = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick", 0, KEY_ALL_ACCESS, key.put()));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), "a", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(2u, size);
}

// A FIFO would block the open and a folder never reads; neither may hang
// or pass for an empty registry. alarm() turns a hang into a failure.
TEST(HiveFileTest, HiveThatIsNotARegularFileFailsAtOnce) {
    const struct {
        const char* row;
        int (*make)(const char* path);
    } cases[] = {
        {"FIFO", [](const char* path) { return mkfifo(path, 0600); }},
        {"folder", [](const char* path) { return mkdir(path, 0700); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.row);
        ScratchRegistry registry;
        ASSERT_EQ(0, row.make(registry.HivePath().c_str()));
        alarm(20);
        UniqueHkey key;
        EXPECT_EQ(ERROR_BADDB, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, key.put()));
        EXPECT_EQ(ERROR_BADDB, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                                               nullptr, key.put(), nullptr));
        alarm(0);
        std::filesystem::remove(registry.HivePath());
    }
}

// Another process holding the hive's lock makes a change wait, but only so
// long: then the change fails and the hive is as it was. Reads go on.
TEST(HiveFileTest, ALockHeldElsewhereIsWaitedForWithABound) {
    const std::string seed = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"a\"=\"b\"\n";
    ScratchRegistry registry(seed);
    const std::string before = KruReadWholeFile(registry.HivePath());
    const ScopedEnv wait("KRU_REGISTRY_LOCK_WAIT_MS", std::string("300"));
    // flock locks belong to the open file, so this holds it against the
    // registry's own open as another process would.
    const int holder = open((registry.HivePath() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(0, flock(holder, LOCK_EX));
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick", 0, KEY_ALL_ACCESS, key.put()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ERROR_LOCK_FAILED, RegSetValueExA(key.get(), "a", 0, REG_SZ, (const BYTE*)"c", 2));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(before, KruReadWholeFile(registry.HivePath()));
    DWORD size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), "a", nullptr, nullptr, nullptr, &size));

    close(holder);
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "a", 0, REG_SZ, (const BYTE*)"c", 2));
}

// The lock file and the hive are never written through a planted link.
TEST(HiveFileTest, LinksAtTheHiveOrItsLockAreNotFollowed) {
    const std::string seed = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"a\"=\"b\"\n";
    for (const char* planted : {".lock", ""}) {
        SCOPED_TRACE(std::string("link at the hive") + planted);
        ScratchFolder outside;
        const std::string victim = outside.Write("victim", seed);
        ScratchRegistry registry(seed);
        const std::string link = registry.HivePath() + planted;
        std::filesystem::remove(link);
        std::filesystem::create_symlink(victim, link);
        UniqueHkey key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick", 0, KEY_ALL_ACCESS, key.put()));
        EXPECT_NE(ERROR_SUCCESS, RegSetValueExA(key.get(), "a", 0, REG_SZ, (const BYTE*)"c", 2));
        EXPECT_EQ(seed, KruReadWholeFile(victim));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(outside.path()), {}));
    }
}

TEST(HiveFileTest, EveryChangeIsInTheFileAtOnceAndAnotherWritersChangeIsSeen) {
    ScratchRegistry registry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"Keep\"=\"me\"\n");
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick", 0, KEY_ALL_ACCESS, key.put()));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "New", 0, REG_SZ, (const BYTE*)"v", 2));
    const std::string written = KruReadWholeFile(registry.HivePath());
    EXPECT_NE(std::string::npos, written.find("\"Keep\"=\"me\"\n\"New\"=\"v\"\n")) << written;

    // Another program replaces the file; the open handle sees its values.
    KruWriteWholeFile(registry.HivePath() + ".tmp",
                      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"Other\"=dword:00000002\n");
    ASSERT_EQ(0, std::rename((registry.HivePath() + ".tmp").c_str(), registry.HivePath().c_str()));
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), "Other", nullptr, nullptr, (BYTE*)&value, &size));
    EXPECT_EQ(2u, value);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key.get(), "New", nullptr, nullptr, nullptr, &size));
}

TEST(HiveFileTest, WithoutAHiveTheRegistryLivesInMemory) {
    ScratchRegistry scratch;  // restores KRU_REGISTRY afterwards
    ASSERT_TRUE(KruSetEnv("KRU_REGISTRY", std::nullopt));
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Harnwick\\Memory", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, key.put(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "a", 0, REG_SZ, (const BYTE*)"b", 2));
    DWORD size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), "a", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key.get(), "a"));
    key.reset();
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Harnwick\\Memory"));
}

// Each child writes its own values through its own handle; the lock across
// read, change and write means no child's value is lost.
TEST(HiveFileTest, TwoProcessesWritingOneHiveLoseNothing) {
    ScratchRegistry registry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + std::string(kConfiguration) + "]\n");
    const int kPerChild = 200;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            HKEY key = nullptr;
            int failures = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfiguration, 0, KEY_SET_VALUE, &key) != 0;
            for (int i = 0; i < kPerChild && failures == 0; ++i) {
                const std::string name = "sn " + std::to_string(child) + "-" + std::to_string(i);
                failures += RegSetValueExA(key, name.c_str(), 0, REG_SZ, (const BYTE*)"img", 4) != ERROR_SUCCESS;
            }
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfiguration, 0, KEY_QUERY_VALUE, key.put()));
    int count = 0;
    for (DWORD index = 0;; ++index) {
        char name[32];
        DWORD nameSize = sizeof name;
        if (RegEnumValueA(key.get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        ++count;
    }
    EXPECT_EQ(2 * kPerChild, count);
}

}  // namespace
