#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_configuration.h"
#include "boards/stale_map_value.h"
#include "platform/owners.h"
#include "platform/winapi.h"

namespace {

const char kDriverKeyPath[] = "SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT";
const char kVersionValue[] = "CurrentVersion";
const char kHostFlagKeyPath[] = "Software\\Harnwick\\Consolux\\UserInterface";
const char kHostFlagValue[] = "RunResourceExperts";

// The driver reads these with fixed buffers; a value that does not fit them
// is one the driver cannot see either.
constexpr DWORD kDataBufferSize = 256;
constexpr DWORD kNameBufferSize = 32;
constexpr size_t kKeyPathBufferSize = 256;

const REGSAM kStoreDriverAccess = READ_CONTROL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
const REGSAM kPruneConfigurationAccess = KEY_READ | KEY_SET_VALUE;

enum class ConfigurationKeyMode { Open, CreateOrOpen };

// Registry data as text: up to the first zero byte, or the whole reported
// length when a writer left the terminator out.
std::string_view DataTextView(const BYTE* data, DWORD size) {
    const char* text = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(text, 0, size);
    return std::string_view(text, zero ? static_cast<const char*>(zero) - text : size);
}
std::string DataText(const BYTE* data, DWORD size) { return std::string(DataTextView(data, size)); }

std::string SerialValueName(uint32_t serialNumber) {
    char name[16];
    std::snprintf(name, sizeof name, "sn %x", static_cast<unsigned>(serialNumber));
    return name;
}

// Opens (or creates) the configuration key below HKEY_LOCAL_MACHINE through
// the driver key's version value. False when any step fails, including a
// path that would not fit the driver's 256-byte buffer: a truncated path
// would name some other key.
bool OpenConfigurationKey(REGSAM driverAccess, REGSAM configurationAccess, ConfigurationKeyMode mode,
                          UniqueHkey& configuration) {
    std::string version;
    {
        UniqueHkey driver;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDriverKeyPath, 0, driverAccess, driver.put()) != ERROR_SUCCESS) {
            return false;
        }
        BYTE data[kDataBufferSize];
        DWORD size = sizeof data;
        if (RegQueryValueExA(driver.get(), kVersionValue, nullptr, nullptr, data, &size) != ERROR_SUCCESS) {
            return false;
        }
        version = DataText(data, size);
    }

    const std::string path = std::string(kDriverKeyPath) + "\\" + version + "\\Configuration";
    if (path.size() + 1 > kKeyPathBufferSize) return false;

    if (mode == ConfigurationKeyMode::Open) {
        return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, configurationAccess, configuration.put()) ==
               ERROR_SUCCESS;
    }
    char noClass[1] = "";
    DWORD disposition = 0;
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, noClass, REG_OPTION_NON_VOLATILE,
                           configurationAccess, nullptr, configuration.put(), &disposition) == ERROR_SUCCESS;
}

// One step of a value scan, through the driver's buffers, which the views
// returned by name() and text() point into until the next step. A scan
// visits every value of a key (each new board's name search scans it once
// per candidate), so a step copies nothing out of the buffers.
//
// A value whose name or data does not fit them is read whole into buffers
// of its size instead, so that one long value (a dialog setting, say) ends
// neither a name search nor a pruning: with the map unread, every board
// would find every name free. When even that does not succeed (the value
// keeps growing), the step reports it unreadable and the scan goes on.
class ValueScan {
public:
    enum class Step { Value, Unreadable, End };

    explicit ValueScan(HKEY key) : key_(key) {}

    Step Read(DWORD index) {
        nameSize_ = kNameBufferSize;
        dataSize_ = kDataBufferSize;
        name_ = fixedName_;
        data_ = fixedData_;
        const LONG status = RegEnumValueA(key_, index, name_, &nameSize_, nullptr, nullptr, data_, &dataSize_);
        if (status == ERROR_SUCCESS) return Step::Value;
        if (status != ERROR_MORE_DATA) return Step::End;
        return ReadWhole(index, dataSize_);
    }
    std::string_view name() const { return std::string_view(name_, nameSize_); }
    std::string_view text() const { return DataTextView(data_, dataSize_); }

private:
    // The longest value name the registry allows, with its terminator.
    static constexpr DWORD kLongestName = 16384;
    static constexpr int kAttempts = 4;

    Step ReadWhole(DWORD index, DWORD reportedDataSize) {
        wholeName_.resize(kLongestName);
        DWORD dataCapacity = std::max(reportedDataSize, kDataBufferSize);
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            wholeData_.resize(dataCapacity);
            nameSize_ = kLongestName;
            dataSize_ = dataCapacity;
            const LONG status = RegEnumValueA(key_, index, wholeName_.data(), &nameSize_, nullptr, nullptr,
                                              wholeData_.data(), &dataSize_);
            if (status == ERROR_SUCCESS) {
                name_ = wholeName_.data();
                data_ = wholeData_.data();
                return Step::Value;
            }
            if (status != ERROR_MORE_DATA) return status == ERROR_NO_MORE_ITEMS ? Step::End : Step::Unreadable;
            // The value grew in between: the size reported now, or twice
            // what was offered.
            dataCapacity = std::max(dataSize_, dataCapacity > kMaxWholeData / 2 ? kMaxWholeData : dataCapacity * 2);
            if (dataCapacity > kMaxWholeData) break;
        }
        return Step::Unreadable;
    }

    // A registry value larger than this is refused by the registry itself.
    static constexpr DWORD kMaxWholeData = 64u << 20;

    HKEY key_;
    char fixedName_[kNameBufferSize];
    BYTE fixedData_[kDataBufferSize];
    char* name_ = fixedName_;
    BYTE* data_ = fixedData_;
    DWORD nameSize_ = 0;
    DWORD dataSize_ = 0;
    std::vector<char> wholeName_;
    std::vector<BYTE> wholeData_;
};

}  // namespace

bool BoardConfiguration::LookupInterfaceName(uint32_t serialNumber, std::string& name) {
    UniqueHkey configuration;
    if (OpenConfigurationKey(KEY_QUERY_VALUE, KEY_QUERY_VALUE, ConfigurationKeyMode::Open, configuration)) {
        BYTE data[kDataBufferSize];
        DWORD size = sizeof data;
        if (RegQueryValueExA(configuration.get(), SerialValueName(serialNumber).c_str(), nullptr, nullptr, data,
                             &size) == ERROR_SUCCESS) {
            name = DataText(data, size);
            return true;
        }
    }
    name = "Null";
    return false;
}

bool BoardConfiguration::StoreInterfaceName(uint32_t serialNumber, const std::string& name) {
    UniqueHkey configuration;
    if (!OpenConfigurationKey(kStoreDriverAccess, KEY_SET_VALUE, ConfigurationKeyMode::CreateOrOpen,
                              configuration)) {
        return false;
    }
    return RegSetValueExA(configuration.get(), SerialValueName(serialNumber).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(name.c_str()), static_cast<DWORD>(name.size() + 1)) ==
           ERROR_SUCCESS;
}

bool BoardConfiguration::IsInterfaceNameInUse(const std::string& name) {
    UniqueHkey configuration;
    if (!OpenConfigurationKey(KEY_QUERY_VALUE, KEY_QUERY_VALUE, ConfigurationKeyMode::Open, configuration)) {
        return false;
    }
    ValueScan scan(configuration.get());
    for (DWORD index = 0;; ++index) {
        const ValueScan::Step step = scan.Read(index);
        if (step == ValueScan::Step::End) return false;
        if (step == ValueScan::Step::Value && scan.text() == name) return true;
    }
}

void BoardConfiguration::PruneSerialMap(const uint32_t* serialNumbers, uint32_t count) {
    UniqueHkey configuration;
    if (!OpenConfigurationKey(KEY_QUERY_VALUE, kPruneConfigurationAccess, ConfigurationKeyMode::Open,
                              configuration)) {
        return;
    }
    // Formatted once, not once for every value of the key.
    std::vector<std::string> entryNames;
    entryNames.reserve(count);
    for (uint32_t i = 0; i < count; ++i) entryNames.push_back(SerialValueName(serialNumbers[i]));
    std::sort(entryNames.begin(), entryNames.end());
    // Deleting while enumerating would shift the indexes under the scan.
    std::vector<std::string> doomed;
    ValueScan scan(configuration.get());
    for (DWORD index = 0;; ++index) {
        const ValueScan::Step step = scan.Read(index);
        if (step == ValueScan::Step::End) break;
        // A name that cannot be read cannot be told from a live entry.
        if (step == ValueScan::Step::Unreadable || !IsStaleMapValue(scan.name(), entryNames)) continue;
        RequestResourceExpertRun();
        doomed.emplace_back(scan.name());
    }
    for (const std::string& value : doomed) {
        RegDeleteValueA(configuration.get(), value.c_str());
    }
}

void RequestResourceExpertRun() {
    UniqueHkey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kHostFlagKeyPath, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return;
    DWORD flag = 0xdeadbeef;
    DWORD size = sizeof flag;
    if (RegQueryValueExA(key.get(), kHostFlagValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&flag), &size) !=
            ERROR_SUCCESS ||
        size != sizeof flag || flag != 0) {
        return;
    }
    const DWORD run = 1;
    RegSetValueExA(key.get(), kHostFlagValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&run), sizeof run);
}
