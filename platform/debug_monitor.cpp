#include "platform/debug_monitor.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "platform/environment.h"
#include "platform/file_replace.h"
#include "platform/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#endif

namespace {

// Splits a captured stream into lines; the last piece counts even without
// its line end.
std::vector<std::string> SplitLines(const std::string& stream) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < stream.size()) {
        size_t end = stream.find('\n', start);
        if (end == std::string::npos) end = stream.size();
        lines.push_back(stream.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

// Both targets gather the stream and hand complete lines to the callback.
class DebugMonitor::Impl {
public:
    explicit Impl(LineCallback onLine) : onLine_(std::move(onLine)) {}
    virtual ~Impl() = default;

    virtual std::string Stream() = 0;
    virtual void Clear() = 0;

protected:
    // Delivers the complete lines in stream past what was delivered before.
    void Deliver(const std::string& stream) {
        if (!onLine_) return;
        for (;;) {
            const size_t end = stream.find('\n', delivered_);
            if (end == std::string::npos) return;
            onLine_(stream.substr(delivered_, end - delivered_));
            delivered_ = end + 1;
        }
    }
    void ResetDelivery() { delivered_ = 0; }

private:
    LineCallback onLine_;
    size_t delivered_ = 0;
};

namespace {

#ifdef _WIN32

// A text the monitor writes to itself: once it is back, everything written
// before it has been read.
const char kSyncMark[] = "\x01kru-debug-monitor-sync ";

// The toolchain's runtime has no std::thread on Windows; the reader is a
// plain Windows thread.
class DbwinMonitor final : public DebugMonitor::Impl {
public:
    DbwinMonitor(DebugMonitor::LineCallback onLine, const std::string&) : Impl(std::move(onLine)) {
        InitializeCriticalSection(&lock_);
        bufferReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
        dataReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
        mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize, "DBWIN_BUFFER");
        const bool another = mapping_ != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
        view_ = mapping_ != nullptr ? MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kBufferSize) : nullptr;
        stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        syncSeen_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (bufferReady_ == nullptr || dataReady_ == nullptr || view_ == nullptr || stop_ == nullptr ||
            syncSeen_ == nullptr || another) {
            Close();
            throw std::runtime_error(another ? "another debug monitor holds the DBWIN buffer"
                                             : "cannot create the DBWIN buffer");
        }
        reader_ = CreateThread(nullptr, 0, &DbwinMonitor::ReaderMain, this, 0, nullptr);
        if (reader_ == nullptr) {
            Close();
            throw std::runtime_error("cannot start the DBWIN reader");
        }
    }

    ~DbwinMonitor() override {
        SetEvent(stop_);
        WaitForSingleObject(reader_, INFINITE);
        CloseHandle(reader_);
        Close();
    }

    std::string Stream() override {
        // The texts written before this one are read before it comes back.
        const unsigned mark = ++syncCount_;
        const std::string text = kSyncMark + std::to_string(mark);
        OutputDebugStringA(text.c_str());
        // A writer waits up to ten seconds for the buffer; so do we.
        const DWORD deadline = GetTickCount() + 10000;
        for (;;) {
            EnterCriticalSection(&lock_);
            const bool seen = seenSync_ >= mark;
            LeaveCriticalSection(&lock_);
            const DWORD now = GetTickCount();
            if (seen || LONG(deadline - now) <= 0) break;
            WaitForSingleObject(syncSeen_, deadline - now);
        }
        EnterCriticalSection(&lock_);
        std::string stream = stream_;
        LeaveCriticalSection(&lock_);
        return stream;
    }

    void Clear() override {
        Stream();
        EnterCriticalSection(&lock_);
        stream_.clear();
        ResetDelivery();
        LeaveCriticalSection(&lock_);
    }

private:
    static constexpr DWORD kBufferSize = 4096;

    static DWORD WINAPI ReaderMain(void* self) {
        static_cast<DbwinMonitor*>(self)->Read();
        return 0;
    }

    void Read() {
        const DWORD self = GetCurrentProcessId();
        HANDLE waits[2] = {stop_, dataReady_};
        SetEvent(bufferReady_);
        for (;;) {
            const DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (which != WAIT_OBJECT_0 + 1) return;
            const char* bytes = static_cast<const char*>(view_);
            DWORD pid = 0;
            memcpy(&pid, bytes, sizeof pid);
            const char* text = bytes + sizeof pid;
            const std::string message(text, strnlen(text, kBufferSize - sizeof pid));
            SetEvent(bufferReady_);
            if (pid != self) continue;
            EnterCriticalSection(&lock_);
            if (message.compare(0, sizeof kSyncMark - 1, kSyncMark) == 0) {
                seenSync_ = unsigned(std::stoul(message.substr(sizeof kSyncMark - 1)));
                SetEvent(syncSeen_);
            } else {
                stream_ += message;
                Deliver(stream_);
            }
            LeaveCriticalSection(&lock_);
        }
    }

    void Close() {
        if (view_ != nullptr) UnmapViewOfFile(view_);
        for (HANDLE handle : {mapping_, bufferReady_, dataReady_, stop_, syncSeen_}) {
            if (handle != nullptr) CloseHandle(handle);
        }
        DeleteCriticalSection(&lock_);
    }

    CRITICAL_SECTION lock_;
    HANDLE bufferReady_ = nullptr;
    HANDLE dataReady_ = nullptr;
    HANDLE mapping_ = nullptr;
    HANDLE stop_ = nullptr;
    HANDLE syncSeen_ = nullptr;
    HANDLE reader_ = nullptr;
    void* view_ = nullptr;
    std::string stream_;
    unsigned seenSync_ = 0;
    std::atomic<unsigned> syncCount_{0};
};

using PlatformMonitor = DbwinMonitor;

#else

class LogFileMonitor final : public DebugMonitor::Impl {
public:
    LogFileMonitor(DebugMonitor::LineCallback onLine, const std::string& logFolder) : Impl(std::move(onLine)) {
        previous_ = KruGetEnv("KRU_DEBUG_LOG");
        if (logFolder.empty()) {
            folder_.emplace();
            log_ = folder_->Write("debug.log", std::string());
        } else {
            std::string why;
            log_ = KruCreateTemporaryFile(logFolder + "/debug.log", &why);
            if (log_.empty()) throw std::runtime_error(why);
            ownLog_ = true;
        }
        if (!KruSetEnv("KRU_DEBUG_LOG", log_)) {
            if (ownLog_) std::remove(log_.c_str());
            throw std::runtime_error("cannot set KRU_DEBUG_LOG");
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
        KruSetEnv("KRU_DEBUG_LOG", previous_);
        if (ownLog_) std::remove(log_.c_str());
    }

    std::string Stream() override {
        std::lock_guard<std::mutex> guard(mutex_);
        const std::string& stream = ReadLog();
        Deliver(stream);
        return stream;
    }

    void Clear() override {
        std::lock_guard<std::mutex> guard(mutex_);
        Deliver(ReadLog());
        text_.clear();
        ResetDelivery();
    }

private:
    // What the log holds past what Clear dropped. Only what was appended
    // since the last read is read: the poller runs every 20 ms, and a long
    // run's log would otherwise be read whole each time.
    const std::string& ReadLog() {
        std::ifstream in(log_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(read_));
        if (in) {
            const std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            read_ += added.size();
            text_ += added;
        }
        return text_;
    }

    std::optional<ScratchFolder> folder_;  // holds the log unless a folder was given
    std::string log_;
    bool ownLog_ = false;  // the log is a temporary file of a given folder
    std::optional<std::string> previous_;
    size_t read_ = 0;  // bytes of the log read so far
    std::string text_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread poller_;
};

using PlatformMonitor = LogFileMonitor;

#endif

}  // namespace

DebugMonitor::DebugMonitor(LineCallback onLine, const std::string& logFolder)
    : impl_(std::make_unique<PlatformMonitor>(std::move(onLine), logFolder)) {}

DebugMonitor::~DebugMonitor() = default;

std::vector<std::string> DebugMonitor::Lines() { return SplitLines(impl_->Stream()); }

void DebugMonitor::Clear() { impl_->Clear(); }
