// The debug monitor natively: points KRU_DEBUG_LOG at a file of its own for
// its lifetime and reads what the native debug output appends to it.
#include <chrono>
#include <cstdio>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "explorer/launch/debug_monitor_impl.h"
#include "explorer/launch/scoped_env.h"
#include "explorer/launch/temporary_folder.h"
#include "explorer/launch/whole_file.h"
#include "platform/file_replace.h"
#include "platform/regular_file.h"

namespace kru::launch {

namespace {

class LogFileMonitor final : public DebugMonitor::Impl {
public:
    LogFileMonitor(DebugMonitor::LineCallback onLine, const std::string& logFolder) : Impl(std::move(onLine)) {
        if (logFolder.empty()) {
            folder_ = std::make_unique<TemporaryFolder>();
            log_ = folder_->File("debug.log");
            WriteWholeFile(log_, std::string());
        } else {
            std::string why;
            log_ = kru::platform::CreateTemporaryFile(logFolder + "/debug.log", &why);
            if (log_.empty()) throw std::runtime_error(why);
            ownLog_ = true;
        }
        try {
            environment_.Set("KRU_DEBUG_LOG", log_);
        } catch (...) {
            RemoveOwnLog();
            throw;
        }
        // Lines reach the callback as they are appended; the file is polled
        // since the writers are plain appends.
        poller_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!stopping_) {
                Deliver(ReadLog());
                wake_.wait_for(lock, std::chrono::milliseconds(20));
            }
            Deliver(ReadLog());
        });
    }

    ~LogFileMonitor() override {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        poller_.join();
        RemoveOwnLog();
    }

    std::string Stream() override {
        std::lock_guard<std::mutex> guard(mutex_);
        const std::string& stream = ReadLog();
        Deliver(stream);
        return stream;
    }

    std::string Failure() override {
        std::lock_guard<std::mutex> guard(mutex_);
        return failure_;
    }

    void Clear() override {
        std::lock_guard<std::mutex> guard(mutex_);
        Deliver(ReadLog());
        text_.clear();
        ResetDelivery();
    }

private:
    void RemoveOwnLog() const {
        if (ownLog_) std::remove(log_.c_str());
    }

    // What the log holds past what Clear dropped. Only what was appended
    // since the last read is read: the poller runs every 20 ms, and a long
    // run's log would otherwise be read whole each time. Only while it is a
    // regular file: a FIFO put in its place would block the read (and a
    // writer to it, once this reader went, would get SIGPIPE); reading stops
    // and Failure says why.
    const std::string& ReadLog() {
        if (!failure_.empty()) return text_;
        kru::platform::UniqueStdioFile in;
        const kru::platform::OpenStatus status = kru::platform::OpenRegularFile(log_, in.put());
        if (status != kru::platform::OpenStatus::kOpened) {
            failure_ = "debug log " + log_ +
                       (status == kru::platform::OpenStatus::kNotRegular ? " is no longer a regular file"
                                                                         : " can no longer be opened") +
                       "; the module's debug lines after that are not read";
            return text_;
        }
        if (std::fseek(in.get(), static_cast<long>(read_), SEEK_SET) == 0) {
            char buffer[65536];
            for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) {
                read_ += got;
                text_.append(buffer, got);
            }
        }
        return text_;
    }

    std::unique_ptr<TemporaryFolder> folder_;  // holds the log unless a folder was given
    std::string log_;
    bool ownLog_ = false;    // the log is a temporary file of a given folder
    ScopedEnv environment_;  // KRU_DEBUG_LOG names log_
    size_t read_ = 0;        // bytes of the log read so far
    std::string text_;
    std::string failure_;  // why the log stopped being read
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread poller_;
};

}  // namespace

std::unique_ptr<DebugMonitor::Impl> MakePlatformMonitor(DebugMonitor::LineCallback onLine,
                                                        const std::string& logFolder) {
    return std::make_unique<LogFileMonitor>(std::move(onLine), logFolder);
}

}  // namespace kru::launch
