// The debug monitor on Windows: serves the DBWIN buffer (DBWIN_BUFFER,
// DBWIN_BUFFER_READY, DBWIN_DATA_READY) from a reader thread, as a debugger
// does, and keeps the texts that this process wrote.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "explorer/launch/debug_monitor_impl.h"
#include "platform/winapi.h"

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
        bufferReady_.reset(CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY"));
        dataReady_.reset(CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY"));
        mapping_.reset(
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize, "DBWIN_BUFFER"));
        const bool another = mapping_ && GetLastError() == ERROR_ALREADY_EXISTS;
        if (mapping_) view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, kBufferSize));
        stop_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        syncSeen_.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        // On a throw the handles close with their owners.
        if (!bufferReady_ || !dataReady_ || !view_ || !stop_ || !syncSeen_ || another) {
            DeleteCriticalSection(&lock_);
            throw std::runtime_error(another ? "another debug monitor holds the DBWIN buffer"
                                             : "cannot create the DBWIN buffer");
        }
        reader_.reset(CreateThread(nullptr, 0, &DbwinMonitor::ReaderMain, this, 0, nullptr));
        if (!reader_) {
            DeleteCriticalSection(&lock_);
            throw std::runtime_error("cannot start the DBWIN reader");
        }
    }

    ~DbwinMonitor() override {
        SetEvent(stop_.get());
        WaitForSingleObject(reader_.get(), INFINITE);
        // The reader is gone; the handles close with their owners.
        DeleteCriticalSection(&lock_);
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
            WaitForSingleObject(syncSeen_.get(), deadline - now);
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
        HANDLE waits[2] = {stop_.get(), dataReady_.get()};
        SetEvent(bufferReady_.get());
        for (;;) {
            const DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (which != WAIT_OBJECT_0 + 1) return;
            const char* bytes = static_cast<const char*>(view_.get());
            DWORD pid = 0;
            memcpy(&pid, bytes, sizeof pid);
            const char* text = bytes + sizeof pid;
            const std::string message(text, strnlen(text, kBufferSize - sizeof pid));
            SetEvent(bufferReady_.get());
            if (pid != self) continue;
            EnterCriticalSection(&lock_);
            if (message.compare(0, sizeof kSyncMark - 1, kSyncMark) == 0) {
                seenSync_ = unsigned(std::stoul(message.substr(sizeof kSyncMark - 1)));
                SetEvent(syncSeen_.get());
            } else {
                stream_ += message;
                Deliver(stream_);
            }
            LeaveCriticalSection(&lock_);
        }
    }

    CRITICAL_SECTION lock_;
    UniqueKernelHandle bufferReady_;
    UniqueKernelHandle dataReady_;
    UniqueKernelHandle mapping_;
    UniqueMappedView view_;  // declared after the mapping: unmapped before it closes
    UniqueKernelHandle stop_;
    UniqueKernelHandle syncSeen_;
    UniqueKernelHandle reader_;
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
