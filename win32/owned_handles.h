// Owners of the handles a native window makes: each destroys what it holds
// when it goes or takes another, so a window whose building stops part-way
// leaves nothing behind. Moves only; nullptr is "none".
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <utility>

template <typename Handle, typename Destroy> class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(Handle handle) : handle_(handle) {}
    ~OwnedHandle() { Reset(); }
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.Release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    Handle Get() const { return handle_; }
    // Destroys the present handle, then holds `handle`.
    void Reset(Handle handle = nullptr) {
        if (handle_ != nullptr) Destroy{}(handle_);
        handle_ = handle;
    }
    // Gives the handle up without destroying it: for one that Windows has
    // destroyed already.
    Handle Release() { return std::exchange(handle_, nullptr); }

private:
    Handle handle_ = nullptr;
};

struct DeleteGdiObject {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct DestroyIconHandle {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
// A top-level window whose procedure finds its object in GWLP_USERDATA: the
// data is cleared first, so none of the messages of its destruction reaches
// an object that is going or gone. Its controls and the popups it owns go
// with it.
struct DestroyWindowOfObject {
    void operator()(HWND window) const {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
};

using OwnedFont = OwnedHandle<HFONT, DeleteGdiObject>;
using OwnedIcon = OwnedHandle<HICON, DestroyIconHandle>;
using OwnedObjectWindow = OwnedHandle<HWND, DestroyWindowOfObject>;
