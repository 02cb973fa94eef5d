// KruPtr<I>: the holder of one host interface pointer, which may be null.
//
// Making a holder from a raw pointer and copying one add a reference;
// destruction and reset() release it. Attach() takes over a reference the
// caller already owns (an out value the host handed back), and put() is the
// out-parameter accessor for a host call: it requires an empty holder, so
// that no reference held before can be overwritten and leaked.
#pragma once

#include <cassert>
#include <utility>

template <class I>
class KruPtr {
public:
    KruPtr() noexcept = default;
    explicit KruPtr(I* pointer) noexcept : pointer_(pointer) {
        if (pointer_) pointer_->AddRef();
    }
    KruPtr(const KruPtr& other) noexcept : KruPtr(other.pointer_) {}
    KruPtr(KruPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ~KruPtr() { reset(); }

    KruPtr& operator=(const KruPtr& other) noexcept {
        KruPtr copy(other);
        swap(copy);
        return *this;
    }
    KruPtr& operator=(KruPtr&& other) noexcept {
        KruPtr moved(std::move(other));
        swap(moved);
        return *this;
    }

    static KruPtr Attach(I* owned) noexcept {
        KruPtr holder;
        holder.pointer_ = owned;
        return holder;
    }

    I* get() const noexcept { return pointer_; }
    I* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    I** put() noexcept {
        assert(pointer_ == nullptr && "put() on a holder that still owns a reference");
        return &pointer_;
    }

    // Hands the reference to the caller and leaves the holder empty.
    I* detach() noexcept { return std::exchange(pointer_, nullptr); }

    void reset() noexcept {
        if (I* old = std::exchange(pointer_, nullptr)) old->Release();
    }

    void swap(KruPtr& other) noexcept { std::swap(pointer_, other.pointer_); }

private:
    I* pointer_ = nullptr;
};
