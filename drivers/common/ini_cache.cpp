#include "drivers/common/ini_cache.h"

#include <mutex>

#include "drivers/common/ini_file.h"

namespace kru::drivers {

std::shared_ptr<const IniDocument> IniFileCache::Load(const std::string& nativePath, IniParseResult& result) {
    std::lock_guard<kru::platform::ThreadLock> guard(lock_);
    kru::platform::FileIdentity before;
    bool settled = false;
    const bool known = kru::platform::IdentifyFile(nativePath, before, settled);
    if (known) {
        const auto found = entries_.find(nativePath);
        if (found != entries_.end() && found->second.identity == before) {
            result = found->second.result;
            return found->second.document;
        }
    }
    entries_.erase(nativePath);
    auto document = std::make_shared<IniDocument>();
    result = LoadIniFile(nativePath, *document);
    std::shared_ptr<const IniDocument> loaded;
    if (result.ok()) loaded = std::move(document);
    // Kept only what was read from a settled file that stayed as it was
    // while it was read; what could not be read is not kept.
    const bool readWhole =
        result.ok() || (result.status != IniStatus::kNotFound && result.status != IniStatus::kReadError);
    kru::platform::FileIdentity after;
    bool settledAfter = false;
    if (known && settled && readWhole && kru::platform::IdentifyFile(nativePath, after, settledAfter) &&
        after == before) {
        if (entries_.size() >= kMaxEntries) entries_.clear();
        entries_[nativePath] = Entry{before, result, loaded};
    }
    return loaded;
}

}  // namespace kru::drivers
