// Small owners of Windows handles and COM pointers, so that every early
// return releases what was acquired. Each is movable and not copyable.
// Include after the Windows headers (win32_api.h or com_server.h).
#pragma once

#include <oaidl.h>
#include <utility>

namespace ql::win32 {

// An owned value with a "none" state and the call that releases it.
template <typename T, typename Traits>
class Scoped {
public:
    Scoped() = default;
    explicit Scoped(T value) : value_(value) {}
    ~Scoped() { Reset(); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    Scoped(Scoped&& other) noexcept : value_(other.Detach()) {}
    Scoped& operator=(Scoped&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }

    T Get() const { return value_; }
    bool Valid() const { return value_ != Traits::None(); }
    explicit operator bool() const { return Valid(); }
    // For the out-parameter of the call that makes one; releases the old.
    T* Out() {
        Reset();
        return &value_;
    }
    T Detach() { return std::exchange(value_, Traits::None()); }
    void Reset(T value = Traits::None()) {
        T old = std::exchange(value_, value);
        if (old != Traits::None()) Traits::Release(old);
    }

private:
    T value_ = Traits::None();
};

struct HkeyTraits {
    static HKEY None() { return nullptr; }
    static void Release(HKEY key) { ::RegCloseKey(key); }
};
using ScopedHKEY = Scoped<HKEY, HkeyTraits>;

// Kernel handles whose "none" is INVALID_HANDLE_VALUE (files); a null one
// is taken for none as well.
struct FileHandleTraits {
    static HANDLE None() { return INVALID_HANDLE_VALUE; }
    static void Release(HANDLE h) {
        if (h != nullptr) ::CloseHandle(h);
    }
};
using ScopedHandle = Scoped<HANDLE, FileHandleTraits>;

// Kernel handles whose "none" is null (events, processes, threads).
struct KernelHandleTraits {
    static HANDLE None() { return nullptr; }
    static void Release(HANDLE h) {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};
using ScopedKernelHandle = Scoped<HANDLE, KernelHandleTraits>;

template <typename T>
struct GdiObjTraits {
    static T None() { return nullptr; }
    static void Release(T object) { ::DeleteObject(object); }
};
template <typename T>
using ScopedGdiObj = Scoped<T, GdiObjTraits<T>>;

struct IconTraits {
    static HICON None() { return nullptr; }
    static void Release(HICON icon) { ::DestroyIcon(icon); }
};
using ScopedIcon = Scoped<HICON, IconTraits>;

// A window made on this thread; DestroyWindow works only there.
struct WindowTraits {
    static HWND None() { return nullptr; }
    static void Release(HWND window) { ::DestroyWindow(window); }
};
using ScopedWindow = Scoped<HWND, WindowTraits>;

// A memory DC of our own (CreateCompatibleDC): DeleteDC.
struct CreatedDcTraits {
    static HDC None() { return nullptr; }
    static void Release(HDC dc) { ::DeleteDC(dc); }
};
using ScopedCreatedDC = Scoped<HDC, CreatedDcTraits>;

// A window's or the screen's DC (GetDC): ReleaseDC with its window.
class ScopedGetDC {
public:
    explicit ScopedGetDC(HWND window) : window_(window), dc_(::GetDC(window)) {}
    ~ScopedGetDC() {
        if (dc_) ::ReleaseDC(window_, dc_);
    }
    ScopedGetDC(const ScopedGetDC&) = delete;
    ScopedGetDC& operator=(const ScopedGetDC&) = delete;
    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a DC and puts the old one back.
class ScopedSelect {
public:
    ScopedSelect(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
    ~ScopedSelect() {
        if (old_ && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
    }
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

struct BstrTraits {
    static BSTR None() { return nullptr; }
    static void Release(BSTR text) { ::SysFreeString(text); }
};
using ScopedBstr = Scoped<BSTR, BstrTraits>;

// A counted COM reference: Release when it goes.
template <typename I>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }

    I* Get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    I** Out() {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    I* Detach() { return std::exchange(p_, nullptr); }
    void Reset() {
        if (I* old = std::exchange(p_, nullptr)) old->Release();
    }

private:
    I* p_ = nullptr;
};

// The attributes an ITypeLib or ITypeInfo lends (TLIBATTR, TYPEATTR),
// handed back to it when done.
template <typename Owner, typename Attr, HRESULT (STDMETHODCALLTYPE Owner::*Get)(Attr**),
          void (STDMETHODCALLTYPE Owner::*Give)(Attr*)>
class ScopedAttr {
public:
    explicit ScopedAttr(Owner* owner) : owner_(owner) {
        if (FAILED((owner_->*Get)(&attr_))) attr_ = nullptr;
    }
    ~ScopedAttr() {
        if (attr_) (owner_->*Give)(attr_);
    }
    ScopedAttr(const ScopedAttr&) = delete;
    ScopedAttr& operator=(const ScopedAttr&) = delete;
    const Attr* operator->() const { return attr_; }
    explicit operator bool() const { return attr_ != nullptr; }

private:
    Owner* owner_;
    Attr* attr_ = nullptr;
};
using ScopedLibAttr = ScopedAttr<ITypeLib, TLIBATTR, &ITypeLib::GetLibAttr, &ITypeLib::ReleaseTLibAttr>;
using ScopedTypeAttr = ScopedAttr<ITypeInfo, TYPEATTR, &ITypeInfo::GetTypeAttr, &ITypeInfo::ReleaseTypeAttr>;

}  // namespace ql::win32
