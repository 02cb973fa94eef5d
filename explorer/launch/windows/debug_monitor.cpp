// The debug monitor on Windows: serves the DBWIN buffer (DBWIN_BUFFER,
// DBWIN_BUFFER_READY, DBWIN_DATA_READY) from a reader thread, as a debugger
// does, and keeps the texts that this process wrote.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "explorer/launch/debug_monitor_impl.h"

namespace kru::launch {

namespace {

// A text the monitor writes to itself: once it is back, everything written
// before it has been read.
const char kSyncMark[] = "\x01kru-debug-monitor-sync ";

// The toolchain's runtime has no std::thread on Windows; the reader is a
// plain Windows thread.
class DbwinMonitor final : public DebugMonitor::Impl {
public:
    // The buffer needs no folder: the log folder is for the native monitor.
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

}  // namespace

std::unique_ptr<DebugMonitor::Impl> MakePlatformMonitor(DebugMonitor::LineCallback onLine,
                                                        const std::string& logFolder) {
    return std::make_unique<DbwinMonitor>(std::move(onLine), logFolder);
}

}  // namespace kru::launch
