// The native hive file: its text round trip, files that do not parse,
// changes made by another writer, two processes writing at once, a writer
// killed while it writes, the log of changes beside the hive, and files
// that are not regular or are links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/reg_text.h"
#include "tests/platform/file_size.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scratch_registry.h"
#include "platform/winapi.h"
#include "tests/drivers/test_environment.h"

namespace {

using namespace std::string_literals;
using kru::test::FileSize;

const char kConfiguration[] = "SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT\\1.0\\Configuration";

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Runs work in a child process that ends as a process ends (exit, not
// _exit), so that what the registry does at the end is done; its code.
int InChild(const std::function<int()>& work) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) std::exit(work());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The value names of key as a process that has never seen the hive reads
// them from the files on disk: the hive and its log are copied to a folder
// of their own and read from there.
std::vector<std::string> ValueNamesOnDisk(const std::string& hive, const char* key) {
    kru::test::ScratchFolder copy;
    kru::launch::WriteWholeFile(copy.File("registry.reg"), kru::launch::ReadWholeFile(hive));
    if (Exists(hive + ".log"))
        kru::launch::WriteWholeFile(copy.File("registry.reg.log"), kru::launch::ReadWholeFile(hive + ".log"));
    const std::optional<std::string> previous = kru::platform::GetEnv("KRU_REGISTRY");
    kru::platform::SetEnv("KRU_REGISTRY", copy.File("registry.reg"));
    std::vector<std::string> names;
    UniqueHkey opened;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, opened.put()) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            char name[64];
            DWORD nameSize = sizeof name;
            if (RegEnumValueA(opened.get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                break;
            }
            names.push_back(name);
        }
    }
    opened.reset();
    kru::platform::SetEnv("KRU_REGISTRY", previous);
    return names;
}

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

// UTF-16LE with its byte order mark, from UTF-8 text of the basic plane.
std::string Utf16FromUtf8(const std::string& text) {
    std::string utf16 = "\xff\xfe";
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
        for (size_t k = 1; k < length; ++k) code = code << 6 | (uint8_t(text[i + k]) & 0x3F);
        i += length;
        utf16.push_back(char(code & 0xFF));
        utf16.push_back(char(code >> 8));
    }
    return utf16;
}

// Each form is written back as it was read, byte for byte, with every
// character the code page lacks: a file in the registry editor's own form
// keeps its Greek, Cyrillic and Japanese where the narrow calls see '?'.
TEST(RegistryTextTest, EachFormIsWrittenBackAsItWasRead) {
    const std::string version5 =
        "[HKEY_CURRENT_USER\\Software\\Harnwick\\Ωmega]\n"
        "\"Name \u65e5\u672c\"=\"\u041f\u0440\u0438\u0432\u0435\u0442 \u20ac\"\n"
        "\"Plain\"=\"caf\u00e9\"\n"
        "\"Expand\"=hex(2):25,00,41,00,13,27,00,00\n"
        "\"Multi\"=hex(7):61,00,00,00,a9,03,00,00,00,00\n"
        "\"Odd\"=hex(1):61,00,62\n"
        "\"Count\"=dword:0000000a\n"
        "\"Blob\"=hex:01,02\n\n";
    std::string crlf;
    for (char ch : "Windows Registry Editor Version 5.00\n\n" + version5) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    const struct {
        const char* row;
        std::string text;
        kru::regtext::Form form;
    } rows[] = {
        {"REGEDIT4", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n\"caf\xe9\"=\"\x80\"\n\"E\"=hex(2):25,41,00\n\n",
         kru::regtext::Form::kRegedit4},
        {"version 5, 8-bit",
         "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"caf\xe9\"=\"x\"\n"
         "\"E\"=hex(2):25,00,41,00,13,27,00,00\n\n",
         kru::regtext::Form::kVersion5},
        {"version 5, UTF-16", Utf16FromUtf8(crlf), kru::regtext::Form::kVersion5Utf16},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        kru::regtext::Document parsed;
        std::string error;
        ASSERT_TRUE(kru::regtext::Parse(row.text, parsed, error)) << error;
        EXPECT_EQ(row.form, parsed.form);
        EXPECT_EQ(row.text, kru::regtext::Format(parsed));
    }
    // The narrow calls see the code page's form.
    kru::regtext::Document parsed;
    std::string error;
    ASSERT_TRUE(kru::regtext::Parse(rows[2].text, parsed, error)) << error;
    ASSERT_EQ(1u, parsed.keys.size());
    EXPECT_EQ("HKEY_CURRENT_USER\\Software\\Harnwick\\?mega", parsed.keys[0].path);
    EXPECT_EQ("Name ??", parsed.keys[0].values[0].name);
    EXPECT_EQ(std::vector<uint8_t>({'?', '?', '?', '?', '?', '?', ' ', 0x80, 0}), parsed.keys[0].values[0].data);
    EXPECT_EQ(std::vector<uint8_t>({'c', 'a', 'f', 0xe9, 0}), parsed.keys[0].values[1].data);
    EXPECT_EQ(std::vector<uint8_t>({'%', 'A', '?', 0}), parsed.keys[0].values[2].data);
}

// What is changed is written as changed: an original is used only while
// the narrow name or data it stands for is still the same.
TEST(RegistryTextTest, AChangedValueIsWrittenFromItsNewData) {
    const std::string text = Utf16FromUtf8(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n"
        "\"K\"=\"\u0394 kept\"\r\n\"C\"=\"\u0394 changed\"\r\n\"E\"=hex(2):94,03,00,00\r\n\r\n");
    kru::regtext::Document parsed;
    std::string error;
    ASSERT_TRUE(kru::regtext::Parse(text, parsed, error)) << error;
    parsed.keys[0].values[1].data = {'n', 'e', 'w', ' ', 0xe9, 0};
    parsed.keys[0].values[2].data = {'x', 0};
    parsed.keys[0].values.push_back({"Added \x80", kru::regtext::kString, {'?', 0}, false});
    EXPECT_EQ(Utf16FromUtf8("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n"
                            "\"K\"=\"\u0394 kept\"\r\n\"C\"=\"new \u00e9\"\r\n\"E\"=hex(2):78,00,00,00\r\n"
                            "\"Added \u20ac\"=\"?\"\r\n\r\n"),
              kru::regtext::Format(parsed));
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
        // Lines the registry editor drops (with the value they belong to):
        // refused here, a registry database read whole or not at all.
        {"a blank line before the header", "\nREGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n"},
        {"a continued hex list whose next line starts with a comma",
         "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex:01,02\\\n,03\n"},
        {"a continued hex list broken before its comma",
         "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex:01,02\\\n  03\n"},
        {"a continued hex list whose next line is a backslash alone",
         "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex:01,\\\n\\\n  02\n"},
        {"a continued hex list, a blank line and another value",
         "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex:01,\\\n\n\"b\"=\"x\"\n"},
        {"a '#' comment inside a continued hex list",
         "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex:01,\\\n#note\n  02\n"},
        {"a '#' comment after a string", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=\"b\" #note\n"},
        {"a '#' comment after a dword", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=dword:00000001#note\n"},
        {"a hex list that ends at a key line",
         "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"a\"=hex:01,\\\n[HKEY_LOCAL_MACHINE\\B]\n"},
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

// Hive texts the registry editor reads without dropping a line, and the
// values they give: comments, blanks, continued hex lists, the zero that
// ends the string types, a key path ending in a backslash.
TEST(RegistryTextTest, TextsTheRegistryEditorReadsGiveItsValues) {
    const std::string key = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n";
    const struct {
        const char* row;
        std::string text;
        const char* path;
        uint32_t type;
        std::vector<uint8_t> data;
    } rows[] = {
        {"a '#' comment line", key + "#note\n\"v\"=\"x\"\n", "HKEY_LOCAL_MACHINE\\A", kru::regtext::kString, {'x', 0}},
        {"a ';' comment after a string",
         key + "\"v\"=\"x\";note\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kString,
         {'x', 0}},
        {"blanks and a ';' comment after a string",
         key + "\"v\"=\"x\"  \t;note\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kString,
         {'x', 0}},
        {"blanks before a dword's digits",
         key + "\"v\"=dword:  00000008\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kDword,
         {8, 0, 0, 0}},
        {"a ';' comment after a dword",
         key + "\"v\"=dword:1234;5678\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kDword,
         {0x34, 0x12, 0, 0}},
        {"a ';' comment after a hex list",
         key + "\"v\"=hex:01,02  ;note\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kBinary,
         {1, 2}},
        {"a key path ending in a backslash",
         "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\]\n\"v\"=\"x\"\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kString,
         {'x', 0}},
        {"a header after blanks",
         " \tREGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"x\"\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kString,
         {'x', 0}},
        {"a continued hex list",
         key + "\"v\"=hex:01,02,\\\n  03\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kBinary,
         {1, 2, 3}},
        {"a continued hex list with comments and blank lines",
         key + "\"v\"=hex:01,\\;note\n\n  ;note\n  02,  \\\n\t\n  03\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kBinary,
         {1, 2, 3}},
        {"a hex list continued at once",
         key + "\"v\"=hex:\\\n  01,02\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kBinary,
         {1, 2}},
        {"a file ending inside a continued hex list",
         key + "\"v\"=hex:01,02,\\",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kBinary,
         {1, 2}},
        {"a file ending inside a continued hex list, a newline after",
         key + "\"v\"=hex:01,02,\\\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kBinary,
         {1, 2}},
        {"hex(2) without its zero",
         key + "\"v\"=hex(2):25,50\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kExpandString,
         {'%', 'P', 0}},
        {"hex(2) with its zero",
         key + "\"v\"=hex(2):25,50,00\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kExpandString,
         {'%', 'P', 0}},
        {"hex(7) without its zero",
         key + "\"v\"=hex(7):4c,69\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kMultiString,
         {'L', 'i', 0}},
        {"hex(7) with one zero",
         key + "\"v\"=hex(7):4c,69,00\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kMultiString,
         {'L', 'i', 0}},
        {"hex(7) with two zeros",
         key + "\"v\"=hex(7):4c,69,00,00\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kMultiString,
         {'L', 'i', 0, 0}},
        {"a version 5 file's hex(7) of an odd count of bytes",
         "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=hex(7):61,00,00\n",
         "HKEY_LOCAL_MACHINE\\A",
         kru::regtext::kMultiString,
         {'a', 0}},
        {"hex(2) empty", key + "\"v\"=hex(2):\n", "HKEY_LOCAL_MACHINE\\A", kru::regtext::kExpandString, {}},
        {"hex(3) without a zero", key + "\"v\"=hex(3):01\n", "HKEY_LOCAL_MACHINE\\A", kru::regtext::kBinary, {1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        kru::regtext::Document parsed;
        std::string error;
        ASSERT_TRUE(kru::regtext::Parse(row.text, parsed, error)) << error;
        ASSERT_EQ(1u, parsed.keys.size());
        EXPECT_EQ(row.path, parsed.keys[0].path);
        ASSERT_EQ(1u, parsed.keys[0].values.size());
        EXPECT_EQ("v", parsed.keys[0].values[0].name);
        EXPECT_EQ(row.type, parsed.keys[0].values[0].type);
        EXPECT_EQ(row.data, parsed.keys[0].values[0].data);
    }
}

TEST(HiveFileTest, HiveThatDoesNotParseFailsEveryCallAndIsNeverWritten) {
    const std::string broken = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"a\"=hex:zz\n";
    kru::test::ScratchRegistry registry;
    kru::launch::WriteWholeFile(registry.HivePath(), broken);

    UniqueHkey key;
    EXPECT_EQ(ERROR_BADDB, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick", 0, KEY_ALL_ACCESS, key.put()));
    DWORD size = 0;
    EXPECT_EQ(ERROR_BADDB, RegQueryValueExA(HKEY_LOCAL_MACHINE, "x", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_BADDB, RegSetValueExA(HKEY_LOCAL_MACHINE, "x", 0, REG_SZ, (const BYTE*)"y", 2));
    UniqueHkey created;
    EXPECT_EQ(ERROR_BADDB, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           created.put(), nullptr));
    EXPECT_EQ(broken, kru::launch::ReadWholeFile(registry.HivePath()));

    // Mended by hand, the hive works again.
    kru::launch::WriteWholeFile(registry.HivePath(),
                                "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"a\"=\"b\"\n");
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
        kru::test::ScratchRegistry registry;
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
    kru::test::ScratchRegistry registry(seed);
    const std::string before = kru::launch::ReadWholeFile(registry.HivePath());
    const kru::launch::ScopedEnv wait("KRU_REGISTRY_LOCK_WAIT_MS", std::string("300"));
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
    EXPECT_EQ(before, kru::launch::ReadWholeFile(registry.HivePath()));
    DWORD size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), "a", nullptr, nullptr, nullptr, &size));
    // The holder outlasted a whole wait: the next change only tries, so a
    // run of changes does not wait for each.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(ERROR_LOCK_FAILED, RegSetValueExA(key.get(), "b", 0, REG_SZ, (const BYTE*)"c", 2));
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(200));

    close(holder);
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "a", 0, REG_SZ, (const BYTE*)"c", 2));
    // Taken again, the lock is waited for again.
    const int second = open((registry.HivePath() + ".lock").c_str(), O_RDWR);
    ASSERT_EQ(0, flock(second, LOCK_EX));
    const auto third = std::chrono::steady_clock::now();
    EXPECT_EQ(ERROR_LOCK_FAILED, RegSetValueExA(key.get(), "a", 0, REG_SZ, (const BYTE*)"d", 2));
    EXPECT_GE(std::chrono::steady_clock::now() - third, std::chrono::milliseconds(300));
    close(second);
}

// The lock file and the hive are never written through a planted link.
TEST(HiveFileTest, LinksAtTheHiveOrItsLockAreNotFollowed) {
    const std::string seed = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"a\"=\"b\"\n";
    // A link at the lock leaves the registry unusable, reads too; a link at
    // the hive is read through but never written through.
    const struct {
        const char* planted;
        LONG open;
    } rows[] = {{".lock", ERROR_BADDB}, {"", ERROR_SUCCESS}};
    for (const auto& row : rows) {
        const char* planted = row.planted;
        SCOPED_TRACE(std::string("link at the hive") + planted);
        kru::test::ScratchFolder outside;
        const std::string victim = outside.Write("victim", seed);
        kru::test::ScratchRegistry registry(seed);
        const std::string link = registry.HivePath() + planted;
        std::filesystem::remove(link);
        std::filesystem::create_symlink(victim, link);
        UniqueHkey key;
        ASSERT_EQ(row.open, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick", 0, KEY_ALL_ACCESS, key.put()));
        EXPECT_NE(ERROR_SUCCESS,
                  RegSetValueExA(key ? key.get() : HKEY_LOCAL_MACHINE, "a", 0, REG_SZ, (const BYTE*)"c", 2));
        EXPECT_EQ(seed, kru::launch::ReadWholeFile(victim));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(outside.path()), {}));
    }
}

// A hive in the registry editor's UTF-16 form stays in it when the
// registry calls change it, and what they did not touch keeps every
// character.
TEST(HiveFileTest, AUtf16HiveKeepsItsFormAndItsText) {
    kru::test::ScratchRegistry registry;
    kru::launch::WriteWholeFile(registry.HivePath(),
                                Utf16FromUtf8("Windows Registry Editor Version 5.00\r\n\r\n"
                                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\\u30ab\u30e1\u30e9]\r\n"
                                              "\"Owner\"=\"\u0417\u043e\u044f\"\r\n\r\n"
                                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Map]\r\n"
                                              "\"sn 1\"=\"img0\"\r\n\r\n"));
    // A process that changed the hive writes it whole when it ends.
    ASSERT_EQ(0, InChild([] {
                  UniqueHkey key;
                  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick\\Map", 0, KEY_ALL_ACCESS, key.put()) !=
                      ERROR_SUCCESS) {
                      return 1;
                  }
                  return RegSetValueExA(key.get(), "sn 2", 0, REG_SZ, (const BYTE*)"img1", 5) == ERROR_SUCCESS ? 0 : 2;
              }));
    EXPECT_FALSE(std::filesystem::exists(registry.HivePath() + ".log"));
    const std::string expected = Utf16FromUtf8(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\\u30ab\u30e1\u30e9]\r\n"
        "\"Owner\"=\"\u0417\u043e\u044f\"\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Map]\r\n"
        "\"sn 1\"=\"img0\"\r\n\"sn 2\"=\"img1\"\r\n\r\n; log ");
    const std::string written = kru::launch::ReadWholeFile(registry.HivePath());
    EXPECT_EQ(expected, written.substr(0, expected.size()));
    // Parsed afresh, as another process reads it, the untouched text is there.
    kru::regtext::Document parsed;
    std::string error;
    ASSERT_TRUE(kru::regtext::Parse(written, parsed, error)) << error;
    EXPECT_EQ(kru::regtext::Form::kVersion5Utf16, parsed.form);

    // A process's first change writes a UTF-16 hive whole again (it takes
    // no line at its end), the next goes to the log; a reader that starts
    // from the files, as another process does, finds the log bound to it.
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick\\Map", 0, KEY_ALL_ACCESS, key.put()));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "sn 4", 0, REG_SZ, (const BYTE*)"img3", 5));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "sn 3", 0, REG_SZ, (const BYTE*)"img2", 5));
    ASSERT_TRUE(std::filesystem::exists(registry.HivePath() + ".log"));
    key.reset();
    kru::test::ScratchFolder copy;
    kru::launch::WriteWholeFile(copy.File("registry.reg"), kru::launch::ReadWholeFile(registry.HivePath()));
    if (std::filesystem::exists(registry.HivePath() + ".log"))
        kru::launch::WriteWholeFile(copy.File("registry.reg.log"),
                                    kru::launch::ReadWholeFile(registry.HivePath() + ".log"));
    const kru::launch::ScopedEnv elsewhere("KRU_REGISTRY", copy.File("registry.reg"));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick\\Map", 0, KEY_READ, key.put()));
    char data[16] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), "sn 3", nullptr, nullptr, (BYTE*)data, &size));
    EXPECT_STREQ("img2", data);
}

TEST(HiveFileTest, EveryChangeIsOnDiskAtOnceAndAnotherWritersChangeIsSeen) {
    kru::test::ScratchRegistry registry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"Keep\"=\"me\"\n");
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick", 0, KEY_ALL_ACCESS, key.put()));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "New", 0, REG_SZ, (const BYTE*)"v", 2));
    EXPECT_EQ((std::vector<std::string>{"Keep", "New"}), ValueNamesOnDisk(registry.HivePath(), "SOFTWARE\\Harnwick"));

    // Another program replaces the file; the open handle sees its values.
    kru::launch::WriteWholeFile(registry.HivePath() + ".tmp",
                                "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"Other\"=dword:00000002\n");
    ASSERT_EQ(0, std::rename((registry.HivePath() + ".tmp").c_str(), registry.HivePath().c_str()));
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), "Other", nullptr, nullptr, (BYTE*)&value, &size));
    EXPECT_EQ(2u, value);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key.get(), "New", nullptr, nullptr, nullptr, &size));
}

// Changes to two keys in turn, one of them with a long path, and a key
// deleted between them: after each, what another process reads is what was
// done, with no value or key carried over from an earlier change's record.
TEST(HiveFileTest, ChangesToKeysInTurnAreEachOnDiskAsMade) {
    const std::string longKey = "SOFTWARE\\Harnwick\\" + std::string(300, 'L');
    kru::test::ScratchRegistry registry(
        "REGEDIT4\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\A]\n\"a1\"=\"x\"\n\"a2\"=\"x\"\n\"b1\"=\"x\"\n\n"
        "[HKEY_LOCAL_MACHINE\\" +
        longKey +
        "]\n\"b1\"=\"x\"\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Gone]\n\"g\"=\"x\"\n");
    UniqueHkey a;
    UniqueHkey b;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick\\A", 0, KEY_ALL_ACCESS, a.put()));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, longKey.c_str(), 0, KEY_ALL_ACCESS, b.put()));
    struct Step {
        const char* what;
        std::function<LONG()> change;
        std::vector<std::string> a;
        std::vector<std::string> b;
        bool goneExists;
    };
    const Step steps[] = {
        {"delete a1", [&] { return RegDeleteValueA(a.get(), "a1"); }, {"a2", "b1"}, {"b1"}, true},
        {"set b2",
         [&] { return RegSetValueExA(b.get(), "b2", 0, REG_SZ, (const BYTE*)"v", 2); },
         {"a2", "b1"},
         {"b1", "b2"},
         true},
        {"delete key Gone",
         [&] { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick\\Gone"); },
         {"a2", "b1"},
         {"b1", "b2"},
         false},
        {"delete b1", [&] { return RegDeleteValueA(b.get(), "b1"); }, {"a2", "b1"}, {"b2"}, false},
        {"set a3",
         [&] { return RegSetValueExA(a.get(), "a3", 0, REG_SZ, (const BYTE*)"v", 2); },
         {"a2", "b1", "a3"},
         {"b2"},
         false},
        {"delete a2", [&] { return RegDeleteValueA(a.get(), "a2"); }, {"b1", "a3"}, {"b2"}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(ERROR_SUCCESS, step.change());
        EXPECT_EQ(step.a, ValueNamesOnDisk(registry.HivePath(), "SOFTWARE\\Harnwick\\A"));
        EXPECT_EQ(step.b, ValueNamesOnDisk(registry.HivePath(), longKey.c_str()));
        EXPECT_EQ(step.goneExists ? std::vector<std::string>{"g"} : std::vector<std::string>(),
                  ValueNamesOnDisk(registry.HivePath(), "SOFTWARE\\Harnwick\\Gone"));
    }
}

TEST(HiveFileTest, WithoutAHiveTheRegistryLivesInMemory) {
    kru::test::ScratchRegistry scratch;  // restores KRU_REGISTRY afterwards
    ASSERT_TRUE(kru::platform::SetEnv("KRU_REGISTRY", std::nullopt));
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
    kru::test::ScratchRegistry registry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + std::string(kConfiguration) + "]\n");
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
        if (RegEnumValueA(key.get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        ++count;
    }
    EXPECT_EQ(2 * kPerChild, count);
}

// A writer killed at any point loses none of the changes it was told were
// made, and the next writer goes on from there.
TEST(HiveFileTest, AWriterKilledWhileWritingLosesNoChangeItReported) {
    kru::test::ScratchRegistry registry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + std::string(kConfiguration) + "]\n");
    int reports[2];
    ASSERT_EQ(0, pipe(reports));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(reports[0]);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfiguration, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) _exit(1);
        for (int i = 0;; ++i) {
            const std::string name = "sn " + std::to_string(i);
            if (RegSetValueExA(key, name.c_str(), 0, REG_SZ, (const BYTE*)"img", 4) != ERROR_SUCCESS) _exit(1);
            if (write(reports[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    close(reports[1]);
    int last = -1;
    int reported = 0;
    while (reported < 400 && read(reports[0], &reported, sizeof reported) == sizeof reported) last = reported;
    ASSERT_EQ(0, kill(child, SIGKILL));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
    while (read(reports[0], &reported, sizeof reported) == sizeof reported) last = reported;
    close(reports[0]);
    ASSERT_GE(last, 399);

    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfiguration, 0, KEY_ALL_ACCESS, key.put()));
    for (int i = 0; i <= last; ++i) {
        const std::string name = "sn " + std::to_string(i);
        DWORD size = 0;
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, nullptr, &size)) << name;
    }
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "after", 0, REG_SZ, (const BYTE*)"x", 2));
    const std::vector<std::string> names = ValueNamesOnDisk(registry.HivePath(), kConfiguration);
    ASSERT_GE(names.size(), size_t(last) + 2);
    EXPECT_EQ("after", names.back());
}

// Changes go to the log and the log is folded into the hive when it grows
// past it, so neither grows without bound and what is on disk is the whole
// registry, in order.
TEST(HiveFileTest, TheLogIsFoldedIntoTheHiveWhenItOutgrowsIt) {
    kru::test::ScratchRegistry registry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + std::string(kConfiguration) +
                                        "]\n\"First\"=\"1\"\n");
    const std::string hive = registry.HivePath();
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfiguration, 0, KEY_ALL_ACCESS, key.put()));
    long largestLog = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int i = 0; i < 100; ++i) {
            const std::string name = "v" + std::to_string(i);
            ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ, (const BYTE*)"data", 5));
            largestLog = std::max(largestLog, FileSize(hive + ".log"));
            // At most twice the hive's size and the one record that took it past.
            ASSERT_LE(FileSize(hive + ".log"), 2 * FileSize(hive) + 200);
        }
        for (int i = 0; i < 100; i += 2) {
            const std::string name = "v" + std::to_string(i);
            ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueA(key.get(), name.c_str()));
        }
        // Values set again keep their place; deleted ones set again went to
        // the end and are deleted again.
        std::vector<std::string> kept = {"First"};
        for (int i = 1; i < 100; i += 2) kept.push_back("v" + std::to_string(i));
        EXPECT_EQ(kept, ValueNamesOnDisk(hive, kConfiguration));
    }
    EXPECT_GT(largestLog, 0) << "no change went to the log";
}

// A deleted value's line in the log is written apart from the other
// values' lines: names with a quote or a backslash and the default value
// are written escaped as the format has them, and read back as deleted.
TEST(HiveFileTest, DeletedValuesOfEveryKindOfNameReadBackFromTheLog) {
    const std::string seed =
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n@=\"d\"\n"
        "\"say \\\"hi\\\"\"=\"1\"\n\"back\\\\slash\"=\"2\"\n\"\\\\\\\"\"=\"3\"\n"
        "\"Kept\"=\"4\"\n\"Filler\"=\"" +
        std::string(400, 'f') + "\"\n";
    struct Case {
        const char* name;     // as the call names it
        const char* logLine;  // as the log holds it
    };
    const Case cases[] = {
        {"", "@=-\n"},
        {"say \"hi\"", "\"say \\\"hi\\\"\"=-\n"},
        {"back\\slash", "\"back\\\\slash\"=-\n"},
        {"\\\"", "\"\\\\\\\"\"=-\n"},
    };
    kru::test::ScratchRegistry registry(seed);
    const std::string hive = registry.HivePath();
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick", 0, KEY_ALL_ACCESS, key.put()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueA(key.get(), c.name));
        EXPECT_NE(std::string::npos, kru::launch::ReadWholeFile(hive + ".log").find(c.logLine));
    }
    EXPECT_EQ((std::vector<std::string>{"Kept", "Filler"}), ValueNamesOnDisk(hive, "SOFTWARE\\Harnwick"));
}

// Another program that replaces or rewrites the hive leaves a log that was
// made for the old hive; it is not read with the new one.
TEST(HiveFileTest, ALogIsNeverReadWithAHiveItWasNotMadeFor) {
    // Large enough that two changes stay in the log.
    const std::string seed = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"Seed\"=\"1\"\n\"Filler\"=\"" +
                             std::string(200, 'f') + "\"\n";
    struct Case {
        const char* name;
        bool inPlace;
    };
    for (const Case& c : {Case{"renamed over", false}, Case{"rewritten in place", true}}) {
        SCOPED_TRACE(c.name);
        kru::test::ScratchRegistry registry(seed);
        const std::string hive = registry.HivePath();
        UniqueHkey key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick", 0, KEY_ALL_ACCESS, key.put()));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "Logged", 0, REG_SZ, (const BYTE*)"x", 2));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "Also", 0, REG_SZ, (const BYTE*)"y", 2));
        ASSERT_TRUE(Exists(hive + ".log"));
        if (c.inPlace) {
            std::FILE* file = std::fopen(hive.c_str(), "w");
            ASSERT_NE(nullptr, file);
            std::fputs(seed.c_str(), file);
            std::fclose(file);
        } else {
            kru::launch::WriteWholeFile(hive + ".tmp", seed);
            ASSERT_EQ(0, std::rename((hive + ".tmp").c_str(), hive.c_str()));
        }
        DWORD size = 0;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key.get(), "Logged", nullptr, nullptr, nullptr, &size));
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), "Seed", nullptr, nullptr, nullptr, &size));
        // The next change starts a log of the new hive's own.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "Later", 0, REG_SZ, (const BYTE*)"z", 2));
        EXPECT_EQ((std::vector<std::string>{"Seed", "Filler", "Later"}), ValueNamesOnDisk(hive, "SOFTWARE\\Harnwick"));
    }
}

// Value and key names are found without regard to case for every pair of
// letters the code page folds, wherever in a name the letter stands, and
// keep the case they were written with.
TEST(HiveFileTest, NamesAreFoundWithoutRegardToCaseForEveryLetter) {
    kru::test::ScratchRegistry registry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n");
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick", 0, KEY_ALL_ACCESS, key.put()));
    std::vector<std::pair<char, char>> pairs;  // capital, small
    for (char c = 'A'; c <= 'Z'; ++c) pairs.emplace_back(c, char(c + 0x20));
    for (int c = 0xC0; c <= 0xDE; ++c) {
        if (c != 0xD7) pairs.emplace_back(char(c), char(c + 0x20));
    }
    for (const auto& pair : std::vector<std::pair<int, int>>{{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}}) {
        pairs.emplace_back(char(pair.first), char(pair.second));
    }
    for (const auto& [capital, small] : pairs) {
        for (size_t at : {size_t(0), size_t(7), size_t(8), size_t(12)}) {
            std::string written(13, 'q');
            written[at] = capital;
            std::string asked = written;
            asked[at] = small;
            SCOPED_TRACE("letter " + std::to_string(uint8_t(capital)) + " at " + std::to_string(at));
            ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), written.c_str(), 0, REG_SZ, (const BYTE*)"v", 2));
            DWORD size = 0;
            EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), asked.c_str(), nullptr, nullptr, nullptr, &size));
            UniqueHkey child;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(key.get(), written.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                     child.put(), nullptr));
            child.reset();
            EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(key.get(), asked.c_str(), 0, KEY_READ, child.put()));
            child.reset();
            // Deleting by the other case deletes the one value and key.
            EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key.get(), asked.c_str()));
            EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(key.get(), asked.c_str()));
        }
    }
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "MiXeD", 0, REG_SZ, (const BYTE*)"v", 2));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "mixed", 0, REG_SZ, (const BYTE*)"w", 2));
    EXPECT_EQ((std::vector<std::string>{"MiXeD"}), ValueNamesOnDisk(registry.HivePath(), "SOFTWARE\\Harnwick"));
}

// The hive and the fault knob are read again whenever a test changes the
// environment, also back to a value it had before.
TEST(HiveFileTest, EnvironmentChangesBetweenCallsAreSeen) {
    kru::test::ScratchRegistry first("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"In\"=\"first\"\n");
    const std::string firstHive = first.HivePath();
    kru::test::ScratchFolder other;
    const std::string secondHive =
        other.Write("registry.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick]\n\"In\"=\"second\"\n");
    struct Step {
        const char* what;
        std::optional<std::string> hive;
        std::optional<std::string> fault;
        LONG expected;
        const char* data;
    };
    const Step steps[] = {
        {"first hive", firstHive, std::nullopt, ERROR_SUCCESS, "first"},
        {"second hive", secondHive, std::nullopt, ERROR_SUCCESS, "second"},
        {"first hive again", firstHive, std::nullopt, ERROR_SUCCESS, "first"},
        {"every query fails", firstHive, std::string("RegQueryValueExA@*=5"), ERROR_ACCESS_DENIED, ""},
        {"knob unset", firstHive, std::nullopt, ERROR_SUCCESS, "first"},
        {"knob set again", firstHive, std::string("RegQueryValueExA@*=5"), ERROR_ACCESS_DENIED, ""},
        {"another knob", firstHive, std::string("RegQueryValueExA@*=2"), ERROR_FILE_NOT_FOUND, ""},
        {"no hive: memory", std::nullopt, std::nullopt, ERROR_FILE_NOT_FOUND, ""},
        {"second hive again", secondHive, std::nullopt, ERROR_SUCCESS, "second"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(kru::platform::SetEnv("KRU_REGISTRY", step.hive));
        ASSERT_TRUE(kru::platform::SetEnv("KRU_REGISTRY_FAIL", step.fault));
        char data[16] = {};
        DWORD size = sizeof data;
        UniqueHkey key;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick", 0, KEY_QUERY_VALUE, key.put());
        const LONG status =
            RegQueryValueExA(key ? key.get() : HKEY_LOCAL_MACHINE, "In", nullptr, nullptr, (BYTE*)data, &size);
        EXPECT_EQ(step.expected, status);
        EXPECT_STREQ(step.data, status == ERROR_SUCCESS ? data : "");
    }
    kru::platform::SetEnv("KRU_REGISTRY_FAIL", std::nullopt);
    kru::platform::SetEnv("KRU_REGISTRY", firstHive);
}

}  // namespace
