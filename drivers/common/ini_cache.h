// Parsed INI files kept by the identity of the file they were read from, so
// that a file opened again and again is read and parsed once while it does
// not change. A file changed within the clock tick it was read in is read
// again at every load until it settles.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "drivers/common/ini_text.h"
#include "platform/file_identity.h"
#include "platform/thread_lock.h"

namespace kru::drivers {

class IniFileCache {
public:
    // As LoadIniFile: the document when result is ok, else null.
    std::shared_ptr<const IniDocument> Load(const std::string& nativePath, IniParseResult& result);

private:
    struct Entry {
        kru::platform::FileIdentity identity;
        IniParseResult result;
        std::shared_ptr<const IniDocument> document;
    };
    static constexpr size_t kMaxEntries = 256;

    kru::platform::ThreadLock lock_;
    std::map<std::string, Entry> entries_;
};

}  // namespace kru::drivers
