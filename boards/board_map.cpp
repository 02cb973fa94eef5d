#include "boards/board_map.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "boards/interface_name.h"

namespace {

const char kDriverKeyPath[] = "SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT";
const char kVersionValue[] = "CurrentVersion";
const char kHostFlagKeyPath[] = "Software\\Harnwick\\Consolux\\UserInterface";
const char kHostFlagValue[] = "RunResourceExperts";

// The driver reads with fixed buffers: a version over 256 bytes or a key
// path over 256 bytes is one the driver cannot reach either.
constexpr DWORD kDataBufferSize = 256;
constexpr DWORD kNameBufferSize = 32;
constexpr size_t kKeyPathBufferSize = 256;
// The longest value name the registry allows, with its terminator.
constexpr DWORD kLongestName = 16384;
// A registry value larger than this is refused by the registry itself.
constexpr DWORD kMaxWholeData = 64u << 20;
constexpr int kWholeReadAttempts = 4;

// Registry data as text: up to the first zero byte, or the whole reported
// length when a writer left the terminator out.
std::string DataText(const BYTE* data, DWORD size) {
    const char* text = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(text, 0, size);
    return std::string(text, zero ? static_cast<const char*>(zero) - text : size);
}

// "Not there": the map is then an empty one, not an unknown one.
bool IsNotThere(LONG status) { return status == ERROR_FILE_NOT_FOUND; }

enum class Step { Value, End, Failed };

// One value at `index`, through the driver's buffers first and, when it does
// not fit them, whole in buffers of its size (a long dialog setting is a
// value like any other). A value that keeps growing between reads, and any
// failure but the end of the values, fails the read.
Step ReadValue(HKEY key, DWORD index, MapValue& value) {
    char name[kNameBufferSize];
    BYTE data[kDataBufferSize];
    DWORD nameSize = sizeof name;
    DWORD dataSize = sizeof data;
    LONG status = RegEnumValueA(key, index, name, &nameSize, nullptr, nullptr, data, &dataSize);
    if (status == ERROR_SUCCESS) {
        value.name.assign(name, nameSize);
        value.text = DataText(data, dataSize);
        value.dataSize = dataSize;
        return Step::Value;
    }
    if (status == ERROR_NO_MORE_ITEMS) return Step::End;
    if (status != ERROR_MORE_DATA) return Step::Failed;

    std::vector<char> wholeName(kLongestName);
    DWORD capacity = std::max(dataSize, kDataBufferSize);
    for (int attempt = 0; attempt < kWholeReadAttempts && capacity <= kMaxWholeData; ++attempt) {
        std::vector<BYTE> wholeData(capacity);
        nameSize = kLongestName;
        dataSize = capacity;
        status = RegEnumValueA(key, index, wholeName.data(), &nameSize, nullptr, nullptr, wholeData.data(), &dataSize);
        if (status == ERROR_SUCCESS) {
            value.name.assign(wholeName.data(), nameSize);
            value.text = DataText(wholeData.data(), dataSize);
            value.dataSize = dataSize;
            return Step::Value;
        }
        if (status != ERROR_MORE_DATA) return Step::Failed;
        // The value grew in between: the size reported now, or twice what
        // was offered.
        capacity = std::max(dataSize, capacity > kMaxWholeData / 2 ? kMaxWholeData + 1 : capacity * 2);
    }
    return Step::Failed;
}

}  // namespace

namespace {

// How one read of the map ended: whole (or failed), or cut short by another
// program that changed the key while it was read, so that a second read may
// find it whole.
enum class ReadEnd {
    kDone,
    // The configuration key answered "not there" after the driver key and
    // its version were read.
    kKeyNotThere,
    // The values ended ("no more values") before the count the key reported.
    kEndedEarly,
};

BoardMap ReadBoardMapOnce(ReadEnd& end) {
    end = ReadEnd::kDone;
    BoardMap map;
    std::string version;
    {
        UniqueHkey driver;
        const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDriverKeyPath, 0, KEY_QUERY_VALUE, driver.put());
        if (opened != ERROR_SUCCESS) {
            if (!IsNotThere(opened)) map.read = MapRead::Failed;
            return map;
        }
        BYTE data[kDataBufferSize];
        DWORD size = sizeof data;
        const LONG queried = RegQueryValueExA(driver.get(), kVersionValue, nullptr, nullptr, data, &size);
        // A version too long for the driver's buffer names no key it reaches.
        if (queried != ERROR_SUCCESS) {
            if (!IsNotThere(queried) && queried != ERROR_MORE_DATA) map.read = MapRead::Failed;
            return map;
        }
        version = DataText(data, size);
    }
    std::string path = std::string(kDriverKeyPath) + "\\" + version + "\\Configuration";
    // A truncated path would name some other key.
    if (path.size() + 1 > kKeyPathBufferSize) return map;
    map.configurationPath = std::move(path);

    UniqueHkey configuration;
    const LONG opened =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, map.configurationPath.c_str(), 0, KEY_QUERY_VALUE, configuration.put());
    if (opened != ERROR_SUCCESS) {
        if (IsNotThere(opened)) {
            end = ReadEnd::kKeyNotThere;
        } else {
            map.read = MapRead::Failed;
        }
        return map;
    }
    // The count tells a whole read from one that another program's deletes
    // cut short; without it the read cannot be told whole.
    DWORD count = 0;
    const LONG told = RegQueryInfoKeyA(configuration.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &count, nullptr, nullptr, nullptr, nullptr);
    if (told != ERROR_SUCCESS) {
        if (IsNotThere(told) || told == ERROR_KEY_DELETED) {
            end = ReadEnd::kKeyNotThere;
        } else {
            map.read = MapRead::Failed;
        }
        return map;
    }
    map.values.reserve(count);
    for (DWORD index = 0;; ++index) {
        MapValue value;
        const Step step = ReadValue(configuration.get(), index, value);
        if (step == Step::End) {
            if (index < count) end = ReadEnd::kEndedEarly;
            break;
        }
        if (step == Step::Failed) {
            map.read = MapRead::Failed;
            break;
        }
        map.values.push_back(std::move(value));
    }
    return map;
}

}  // namespace

BoardMap ReadBoardMap() {
    ReadEnd end = ReadEnd::kDone;
    BoardMap map = ReadBoardMapOnce(end);
    if (end == ReadEnd::kDone) return map;
    map = ReadBoardMapOnce(end);
    // A configuration key not there twice is not there: an empty map (the
    // last pass's record can give the boards their names back). Values that
    // end early twice are a map changing under the pass: not known.
    if (end == ReadEnd::kEndedEarly) map.read = MapRead::Failed;
    return map;
}

MapWriter::MapWriter(std::string configurationPath) : path_(std::move(configurationPath)) {}

bool MapWriter::Open() {
    if (key_) return true;
    if (path_.empty()) return false;
    char noClass[1] = "";
    DWORD disposition = 0;
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, noClass, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                           nullptr, key_.put(), &disposition) == ERROR_SUCCESS;
}

bool MapWriter::Delete(const std::string& valueName) {
    return Open() && RegDeleteValueA(key_.get(), valueName.c_str()) == ERROR_SUCCESS;
}

bool MapWriter::Store(uint32_t serialNumber, const std::string& name) {
    return Open() && RegSetValueExA(key_.get(), SerialValueName(serialNumber).c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(name.c_str()),
                                    static_cast<DWORD>(name.size() + 1)) == ERROR_SUCCESS;
}

FlagRequest RequestResourceExpertRun() {
    UniqueHkey key;
    const LONG opened = RegOpenKeyExA(HKEY_CURRENT_USER, kHostFlagKeyPath, 0, KEY_ALL_ACCESS, key.put());
    if (opened != ERROR_SUCCESS) return IsNotThere(opened) ? FlagRequest::kLeftAlone : FlagRequest::kFailed;
    DWORD flag = 0xdeadbeef;
    DWORD size = sizeof flag;
    const LONG queried =
        RegQueryValueExA(key.get(), kHostFlagValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&flag), &size);
    // A value of another length is no flag of the host's.
    if (queried == ERROR_MORE_DATA || IsNotThere(queried)) return FlagRequest::kLeftAlone;
    if (queried != ERROR_SUCCESS) return FlagRequest::kFailed;
    if (size != sizeof flag || flag != 0) return FlagRequest::kLeftAlone;
    const DWORD run = 1;
    return RegSetValueExA(key.get(), kHostFlagValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&run), sizeof run) ==
                   ERROR_SUCCESS
               ? FlagRequest::kRaised
               : FlagRequest::kFailed;
}
