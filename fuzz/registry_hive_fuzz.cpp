// The native registry's hive reader: fuzz input is a hive file, and then
// the records of a log beside a fixed hive.
//
// Promises checked: the text reader never crashes; what it accepts formats
// to text that reads back to the same text, in its own form and in each of
// the others, and a hive is written back in its form; the registry calls on a hive
// that does not read fail with ERROR_BADDB and leave the file as it was; on
// a hive that reads, every key and value can be walked with Windows'
// buffer rules and a write leaves a hive that reads again. A log: the
// registry calls fail with ERROR_BADDB exactly when the check of the files
// names a problem, and then leave hive and log as they were.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/native_hive.h"
#include "platform/reg_text.h"
#include "platform/winapi.h"
#include "support.h"

using kru::fuzz::FuzzPath;
using kru::fuzz::FuzzWriteFile;
using kru::fuzz::FuzzReadFile;

namespace {

constexpr int kMaxVisits = 200;  // keys walked per input, so one input stays fast
constexpr int kMaxDepth = 8;

// In the form it was read in and in each of the others: the text reads back
// in that form, to the same narrow keys and values, and formats the same.
void CheckRoundTrip(const std::string& bytes) {
    kru::regtext::Document document;
    std::string error;
    if (!kru::regtext::Parse(bytes, document, error)) return;
    const kru::regtext::Form read = document.form;
    for (const kru::regtext::Form form :
         {read, kru::regtext::Form::kRegedit4, kru::regtext::Form::kVersion5, kru::regtext::Form::kVersion5Utf16}) {
        document.form = form;
        const std::string text = kru::regtext::Format(document);
        kru::regtext::Document again;
        FUZZ_CHECK(kru::regtext::Parse(text, again, error));
        FUZZ_CHECK(again.form == form);
        FUZZ_CHECK(kru::regtext::Format(again) == text);
        FUZZ_CHECK(again.keys.size() == document.keys.size());
        for (size_t k = 0; k < again.keys.size(); ++k) {
            FUZZ_CHECK(again.keys[k].path == document.keys[k].path);
            FUZZ_CHECK(again.keys[k].values.size() == document.keys[k].values.size());
            for (size_t v = 0; v < again.keys[k].values.size(); ++v) {
                FUZZ_CHECK(again.keys[k].values[v].name == document.keys[k].values[v].name);
                FUZZ_CHECK(again.keys[k].values[v].data == document.keys[k].values[v].data);
            }
        }
    }
}

void WalkValues(HKEY key) {
    for (DWORD index = 0; index < 64; ++index) {
        char name[32];
        DWORD nameSize = sizeof name;
        DWORD type = 0xdeadbeef;
        BYTE data[256];
        DWORD dataSize = sizeof data;
        const LONG rc = RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS) return;
        if (rc == ERROR_SUCCESS) {
            FUZZ_CHECK(nameSize < sizeof name && name[nameSize] == '\0');
            FUZZ_CHECK(dataSize <= sizeof data);
            // The same value by name: the size-only query gives the size the
            // full read then fills.
            DWORD needed = 0;
            if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &needed) == ERROR_SUCCESS) {
                FUZZ_CHECK(needed == dataSize);
            }
        } else {
            FUZZ_CHECK(rc == ERROR_MORE_DATA);
        }
    }
}

void WalkKeys(HKEY key, int depth, int& visits) {
    if (depth > kMaxDepth || ++visits > kMaxVisits) return;
    WalkValues(key);
    for (DWORD index = 0; visits <= kMaxVisits; ++index) {
        char name[256];
        DWORD nameSize = sizeof name;
        const LONG rc = RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return;
        if (rc != ERROR_SUCCESS) {
            FUZZ_CHECK(rc == ERROR_MORE_DATA);
            continue;
        }
        UniqueHkey child;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, child.put()) == ERROR_SUCCESS) {
            WalkKeys(child.get(), depth + 1, visits);
        }
    }
}

// The input as the records of a log made for a fixed hive.
void CheckLog(const std::string& records) {
    static const std::string kHive = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Fuzz]\n\"seed\"=\"s\"\n";
    const std::string hive = FuzzPath("hive.reg");
    const std::string log = kru::hivelog::Header(kru::hivelog::Hash(kHive)) + records;
    FuzzWriteFile(hive, kHive);
    FuzzWriteFile(hive + ".log", log);
    const bool damaged = kru::hivelog::CheckHiveFiles(hive).has_value();
    UniqueHkey key;
    const LONG opened = RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, key.put());
    FUZZ_CHECK(damaged == (opened == ERROR_BADDB));
    if (opened == ERROR_SUCCESS) {
        int visits = 0;
        WalkKeys(key.get(), 0, visits);
    }
    UniqueHkey created;
    const LONG create = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Fuzz\\Logged", 0, nullptr,
                                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, created.put(), nullptr);
    std::string after;
    if (damaged) {
        FUZZ_CHECK(create == ERROR_BADDB);
        FUZZ_CHECK(FuzzReadFile(hive + ".log", after) && after == log);
    } else {
        FUZZ_CHECK(create == ERROR_SUCCESS);
        FUZZ_CHECK(!kru::hivelog::CheckHiveFiles(hive).has_value());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("KRU_REGISTRY", FuzzPath("hive.reg").c_str(), 1);
    setenv("KRU_DEBUG_LOG", "/dev/null", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckRoundTrip(bytes);

    const std::string hive = FuzzPath("hive.reg");
    FuzzWriteFile(hive, bytes);

    bool readable = true;
    int visits = 0;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        UniqueHkey key;
        const LONG opened = RegOpenKeyExA(root, "", 0, KEY_READ, key.put());
        if (opened == ERROR_BADDB) readable = false;
        if (opened != ERROR_SUCCESS) continue;
        // A root opens as itself, as on Windows, without reading the hive:
        // a hive that does not read shows at the first call that reads it.
        char probe[1];
        DWORD probeSize = sizeof probe;
        if (RegEnumKeyExA(key.get(), 0, probe, &probeSize, nullptr, nullptr, nullptr, nullptr) == ERROR_BADDB) {
            readable = false;
            continue;
        }
        WalkKeys(key.get(), 0, visits);
    }

    UniqueHkey created;
    const LONG create = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Fuzz", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_SET_VALUE, nullptr, created.put(), nullptr);
    if (create == ERROR_SUCCESS) {
        const BYTE value[] = "written";
        FUZZ_CHECK(RegSetValueExA(created.get(), "check", 0, REG_SZ, value, sizeof value) == ERROR_SUCCESS);
        created.reset();
    }

    std::string after;
    FUZZ_CHECK(FuzzReadFile(hive, after));
    if (!readable) {
        // A hive that does not read is never written.
        FUZZ_CHECK(create == ERROR_BADDB);
        FUZZ_CHECK(after == bytes);
    } else {
        FUZZ_CHECK(create == ERROR_SUCCESS);
        kru::regtext::Document document;
        std::string error;
        FUZZ_CHECK(kru::regtext::Parse(after, document, error));
        // Written back in the form it was read in.
        kru::regtext::Document before;
        FUZZ_CHECK(kru::regtext::Parse(bytes, before, error));
        FUZZ_CHECK(document.form == before.form);
        UniqueHkey again;
        FUZZ_CHECK(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Fuzz", 0, KEY_READ, again.put()) == ERROR_SUCCESS);
    }
    CheckLog(bytes);
    return 0;
}
