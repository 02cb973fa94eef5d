// The debug monitor on Windows: takes this process's debug texts where a
// debugger takes them. OutputDebugStringA raises the debug-print exception
// (DBG_PRINTEXCEPTION_C, the text's size and address as its arguments)
// before it looks for a DBWIN reader; a vectored exception handler keeps the
// text and continues, so the call returns without the DBWIN buffer's
// handshake (its mutex, mapping and two events, under Wine some sixteen
// server requests and a third of a millisecond a text). A text is in the
// stream when its call returns.
#include <windows.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

#include "explorer/launch/debug_monitor_impl.h"
#include "platform/thread_lock.h"

namespace kru::launch {

namespace {

class VectoredMonitor;

// The monitor of the process, or null; the handler reads it under the lock,
// so a monitor being destroyed is never written to.
kru::platform::ThreadLock theLock;
VectoredMonitor* theMonitor = nullptr;

class VectoredMonitor final : public DebugMonitor::Impl {
public:
    // The texts are this process's by nature: no folder is needed.
    VectoredMonitor(DebugMonitor::LineCallback onLine, const std::string&) : Impl(std::move(onLine)) {
        {
            const std::lock_guard<kru::platform::ThreadLock> guard(theLock);
            if (theMonitor != nullptr) throw std::runtime_error("another debug monitor runs in this process");
            theMonitor = this;
        }
        // First in the chain: the text is taken before any other handler sees it.
        handler_ = AddVectoredExceptionHandler(1, &VectoredMonitor::Handler);
        if (handler_ == nullptr) {
            Detach();
            throw std::runtime_error("cannot install the debug text handler");
        }
    }

    ~VectoredMonitor() override {
        (void)RemoveVectoredExceptionHandler(handler_);  // installed by the constructor, so it goes
        Detach();
    }

    std::string Stream() override {
        const std::lock_guard<kru::platform::ThreadLock> guard(theLock);
        return stream_;
    }

    void Clear() override {
        const std::lock_guard<kru::platform::ThreadLock> guard(theLock);
        stream_.clear();
        ResetDelivery();
    }

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        // The size counts the terminator; a raise of the code by anyone else
        // with arguments that cannot be read goes its way untouched.
        const size_t size = size_t(record->ExceptionInformation[0]);
        const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        if (size == 0 || text == nullptr || IsBadReadPtr(text, size)) return EXCEPTION_CONTINUE_SEARCH;
        const std::lock_guard<kru::platform::ThreadLock> guard(theLock);
        if (theMonitor == nullptr) return EXCEPTION_CONTINUE_SEARCH;
        theMonitor->stream_.append(text, strnlen(text, size));
        theMonitor->Deliver(theMonitor->stream_);
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    void Detach() {
        const std::lock_guard<kru::platform::ThreadLock> guard(theLock);
        theMonitor = nullptr;
    }

    void* handler_ = nullptr;
    std::string stream_;
};

}  // namespace

std::unique_ptr<DebugMonitor::Impl> MakePlatformMonitor(DebugMonitor::LineCallback onLine,
                                                        const std::string& logFolder) {
    return std::make_unique<VectoredMonitor>(std::move(onLine), logFolder);
}

}  // namespace kru::launch
