// UniqueHandle: the owner of one handle of a C-style library, closed exactly
// once on every path. One template, one alias per handle type (owners.h).
//
// put() is the out-parameter accessor for an open call; it requires an empty
// owner so that no open handle is overwritten and leaked.
#pragma once

#include <cassert>
#include <utility>

template <class Handle, class Close, Handle Empty = Handle()>
class UniqueHandle {
public:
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
    explicit operator bool() const noexcept { return handle_ != Empty; }

    Handle* put() noexcept {
        assert(handle_ == Empty && "put() on an owner that still holds a handle");
        return &handle_;
    }

    Handle release() noexcept { return std::exchange(handle_, Empty); }

    void reset(Handle handle = Empty) noexcept {
        const Handle old = std::exchange(handle_, handle);
        if (old != Empty) Close()(old);
    }

private:
    Handle handle_ = Empty;
};
