// UniqueHandle<Traits>: the owner of one handle of a C-style library, closed
// exactly once on every path. One template; each handle type has a traits
// type and an alias beside the header that declares its close call
// (UniqueHkey and the kernel and file handles in winapi.h, UniqueBstr in
// com.h, UniqueIni in ktini.h, UniqueInterfaceFile in pixocfm.h, UniqueFd in
// unique_fd.h, UniqueFolderList in unique_folder_list.h, UniqueStdioFile in
// regular_file.h).
//
// A traits type names the handle type, the value that holds no handle and
// the call that frees one:
//     struct Traits {
//         using Handle = ...;
//         static Handle InvalidValue() noexcept;
//         static void Free(Handle handle) noexcept;  // or a result: see close()
//     };
//
// put() is the out-parameter accessor for an open call; it requires an empty
// owner so that no open handle is overwritten and leaked.
#pragma once

#include <cassert>
#include <utility>

template <class Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Traits::InvalidValue(); }

    Handle* put() noexcept {
        assert(handle_ == Traits::InvalidValue() && "put() on an owner that still holds a handle");
        return &handle_;
    }

    Handle release() noexcept { return std::exchange(handle_, Traits::InvalidValue()); }

    void reset(Handle handle = Traits::InvalidValue()) noexcept {
        const Handle old = std::exchange(handle_, handle);
        // A failed close of a handle given up leaves nothing to do.
        if (old != Traits::InvalidValue()) (void)Traits::Free(old);
    }

    // Closes the handle now, for a caller to whom a failed close is a failed
    // write: true when there was nothing to close or Free reported success.
    // Only for traits whose Free returns whether it succeeded.
    bool close() noexcept {
        const Handle old = release();
        return old == Traits::InvalidValue() || Traits::Free(old);
    }

private:
    Handle handle_ = Traits::InvalidValue();
};
