// The COM face of Display: IDispatch is served from the embedded type
// library, so argument coercion and its errors are the platform's; the
// _Display methods forward to the portable ql::Display of the calling
// thread. The object itself holds no settings.
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "component/display.h"
#include "component/win32/com_server.h"
#include "component/win32/display_events.h"
#include "platform/trace.h"
#include "platform/win32/scoped_win.h"
#include "popup/thread_context.h"

namespace ql::win32 {
namespace {

std::u16string FromBstr(BSTR value) {
    if (value == nullptr) return {};
    // SysStringLen, not wcslen: embedded NULs are part of the string.
    return std::u16string(reinterpret_cast<const char16_t*>(value), ::SysStringLen(value));
}

template <typename Put>
HRESULT PutSetting(Put put) noexcept {
    try {
        Display display(CurrentThreadContext());
        put(display);
        return S_OK;
    } catch (...) {
        return TraceCaught("write the setting") == Caught::OutOfMemory ? E_OUTOFMEMORY : E_FAIL;
    }
}

// Script engines pass a variable as a reference to its variant
// (VT_VARIANT | VT_BYREF). Wine's ITypeInfo::Invoke cannot coerce that to
// the by-reference parameters of _Display and refuses `d.Header = s` with a
// type mismatch although `d.Header = "text"` works. No member writes its
// argument back, so handing the referenced value over instead loses
// nothing; the coercion and its errors stay the platform's.
class ByValueArguments {
public:
    ByValueArguments() = default;
    ByValueArguments(const ByValueArguments&) = delete;
    ByValueArguments& operator=(const ByValueArguments&) = delete;
    ~ByValueArguments() {
        for (VARIANT& v : args_) ::VariantClear(&v);
    }

    HRESULT From(const DISPPARAMS* params) {
        if (params == nullptr || params->rgvarg == nullptr) return S_OK;
        bool any = false;
        for (UINT i = 0; i < params->cArgs; ++i) {
            if (V_VT(&params->rgvarg[i]) == (VT_VARIANT | VT_BYREF)) any = true;
        }
        if (!any) return S_OK;
        try {
            args_.resize(params->cArgs);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        for (UINT i = 0; i < params->cArgs; ++i) {
            ::VariantInit(&args_[i]);
            VARIANT& arg = params->rgvarg[i];
            HRESULT hr = V_VT(&arg) == (VT_VARIANT | VT_BYREF)
                             ? ::VariantCopyInd(&args_[i], &arg)
                             : ::VariantCopy(&args_[i], &arg);
            if (FAILED(hr)) return hr;
        }
        copy_ = *params;
        copy_.rgvarg = args_.data();
        return S_OK;
    }

    DISPPARAMS* Params(DISPPARAMS* original) { return args_.empty() ? original : &copy_; }

private:
    std::vector<VARIANT> args_;
    DISPPARAMS copy_{};
};

// The value an argument stands for: through one reference, and through a
// referenced variant. Null when a reference is null.
const VARIANT* Referenced(const VARIANT& arg) {
    if (V_VT(&arg) == (VT_VARIANT | VT_BYREF)) return V_VARIANTREF(&arg);
    return &arg;
}

bool NullReference(const VARIANT& v) { return (V_VT(&v) & VT_BYREF) != 0 && V_BYREF(&v) == nullptr; }

// A floating-point value that names no number (NaN, an infinity). The
// platform's coercion turns NaN into some integer instead of refusing it.
bool NotFinite(const VARIANT& v) {
    switch (V_VT(&v)) {
    case VT_R4: return !std::isfinite(V_R4(&v));
    case VT_R8: return !std::isfinite(V_R8(&v));
    case VT_DATE: return !std::isfinite(V_DATE(&v));
    case VT_R4 | VT_BYREF: return !std::isfinite(*V_R4REF(&v));
    case VT_R8 | VT_BYREF: return !std::isfinite(*V_R8REF(&v));
    case VT_DATE | VT_BYREF: return !std::isfinite(*V_DATEREF(&v));
    default: return false;
    }
}

// What the platform's Invoke does not check before it reads the
// arguments: a null reference (read through, it crashes the caller), and a
// value that no number stands for, refused as other out-of-range values
// are.
HRESULT CheckArguments(const DISPPARAMS* params, UINT* argError) {
    if (params == nullptr) return S_OK;
    if (params->cArgs > 0 && params->rgvarg == nullptr) return E_POINTER;
    if (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr) return E_POINTER;
    if (params->cNamedArgs > params->cArgs) return E_INVALIDARG;
    for (UINT i = 0; i < params->cArgs; ++i) {
        const VARIANT& arg = params->rgvarg[i];
        HRESULT hr = S_OK;
        const VARIANT* value = NullReference(arg) ? nullptr : Referenced(arg);
        if (value == nullptr || NullReference(*value)) {
            hr = E_POINTER;
        } else if (V_VT(value) == (VT_VARIANT | VT_BYREF)) {
            hr = DISP_E_BADVARTYPE;  // a reference to a reference
        } else if (NotFinite(*value)) {
            hr = DISP_E_OVERFLOW;
        }
        if (FAILED(hr)) {
            if (argError) *argError = i;
            return hr;
        }
    }
    return S_OK;
}

// More arguments than the member has parameters: the platform's Invoke
// passes such a call on and drops the extra ones ("d.Popup 1, 2, 3").
HRESULT CheckArgumentCount(ITypeInfo* info, DISPID id, WORD flags, const DISPPARAMS* params) {
    const UINT given = params ? params->cArgs : 0;
    if (given == 0) return S_OK;
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) return S_OK;
    const UINT functions = attributes->cFuncs;
    info->ReleaseTypeAttr(attributes);
    bool found = false;
    for (UINT i = 0; i < functions; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(i, &function))) continue;
        const bool matches = function->memid == id && (function->invkind & flags) != 0;
        const UINT most = static_cast<UINT>(function->cParams);
        info->ReleaseFuncDesc(function);
        if (!matches) continue;
        if (given <= most) return S_OK;
        found = true;
    }
    return found ? DISP_E_BADPARAMCOUNT : S_OK;
}

// One connection point enumerated (IConnectionPointContainer's list).
class OnePointEnum final : public IEnumConnectionPoints {
public:
    explicit OnePointEnum(IConnectionPoint* point, ULONG at = 0) : point_(point), at_(at) {
        point_->AddRef();
        ++g_objectCount;
    }
    ~OnePointEnum() {
        point_->Release();
        --g_objectCount;
    }
    OnePointEnum(const OnePointEnum&) = delete;
    OnePointEnum& operator=(const OnePointEnum&) = delete;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumConnectionPoints)) {
            *object = static_cast<IEnumConnectionPoints*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override {
        if (points == nullptr || (count != 1 && fetched == nullptr)) return E_POINTER;
        ULONG n = 0;
        if (count > 0 && at_ == 0) {
            points[0] = point_;
            point_->AddRef();
            n = 1;
            at_ = 1;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        if (count == 0) return S_OK;
        bool had = at_ == 0;
        at_ = 1;
        return had && count == 1 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        at_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** copy) override {
        if (copy == nullptr) return E_POINTER;
        *copy = new (std::nothrow) OnePointEnum(point_, at_);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    IConnectionPoint* point_;
    ULONG at_;
    std::atomic<ULONG> refs_{1};
};

// What is new beside _Display goes through this identifier; every other
// call is served by _Display's own description, exactly as before.
constexpr DISPID kShowPopupId = 0x60040000;

class DisplayObject final : public _Display2, public IConnectionPointContainer, public IProvideClassInfo2 {
public:
    DisplayObject() : point_(*this) { ++g_objectCount; }
    ~DisplayObject() {
        // Its pop-ups hold the sinks weakly: from here on they tell no one.
        sinks_->Detach();
        --g_objectCount;
    }
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    // IUnknown ------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, IID__Display) || IsEqualIID(riid, IID__Display2)) {
            *object = static_cast<_Display2*>(this);
        } else if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
            *object = static_cast<IConnectionPointContainer*>(this);
        } else if (IsEqualIID(riid, IID_IProvideClassInfo) || IsEqualIID(riid, IID_IProvideClassInfo2)) {
            *object = static_cast<IProvideClassInfo2*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch -----------------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        // _Display2's dispatch half: every member of _Display under its own
        // identifier, and ShowPopup, so that hosts that bind through the
        // description (PowerShell, .NET's dynamic) find the new method too.
        HRESULT hr = LoadNewTypeInfo();
        if (FAILED(hr)) return hr;
        newTypeInfo_->AddRef();
        *info = newTypeInfo_.Get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        HRESULT hr = LoadTypeInfo();
        if (FAILED(hr)) return hr;
        hr = typeInfo_->GetIDsOfNames(names, count, ids);
        if (hr != DISP_E_UNKNOWNNAME || FAILED(LoadNewTypeInfo())) return hr;
        return newTypeInfo_->GetIDsOfNames(names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception,
                                     UINT* argError) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        HRESULT hr = LoadTypeInfo();
        if (FAILED(hr)) return hr;
        hr = CheckArguments(params, argError);
        if (FAILED(hr)) return hr;
        hr = CheckArgumentCount(typeInfo_.Get(), id, flags, params);
        if (FAILED(hr)) return hr;
        ByValueArguments byValue;
        hr = byValue.From(params);
        if (FAILED(hr)) return hr;
        if (id == kShowPopupId) {
            hr = LoadNewTypeInfo();
            if (FAILED(hr)) return hr;
            return newTypeInfo_->Invoke(static_cast<_Display2*>(this), id, flags, byValue.Params(params),
                                        result, exception, argError);
        }
        return typeInfo_->Invoke(static_cast<_Display*>(this), id, flags, byValue.Params(params),
                                 result, exception, argError);
    }

    // _Display: the arguments come by reference but are never changed --
    HRESULT STDMETHODCALLTYPE put_Icon(short* value) override {
        if (value == nullptr) return E_POINTER;
        std::int16_t v = *value;
        return PutSetting([v](Display& d) { d.put_Icon(v); });
    }
    HRESULT STDMETHODCALLTYPE put_Header(BSTR* value) override {
        if (value == nullptr) return E_POINTER;
        return PutSetting([value](Display& d) { d.put_Header(FromBstr(*value)); });
    }
    HRESULT STDMETHODCALLTYPE put_Body(BSTR* value) override {
        if (value == nullptr) return E_POINTER;
        return PutSetting([value](Display& d) { d.put_Body(FromBstr(*value)); });
    }
    HRESULT STDMETHODCALLTYPE put_DisplayTimeSeconds(LONG* value) override {
        if (value == nullptr) return E_POINTER;
        std::int32_t v = *value;
        return PutSetting([v](Display& d) { d.put_DisplayTimeSeconds(v); });
    }
    HRESULT STDMETHODCALLTYPE put_PopupHeight(LONG* value) override {
        if (value == nullptr) return E_POINTER;
        std::int32_t v = *value;
        return PutSetting([v](Display& d) { d.put_PopupHeight(v); });
    }
    HRESULT STDMETHODCALLTYPE put_PopupWidth(LONG* value) override {
        if (value == nullptr) return E_POINTER;
        std::int32_t v = *value;
        return PutSetting([v](Display& d) { d.put_PopupWidth(v); });
    }
    HRESULT STDMETHODCALLTYPE put_TransparencyLevel(short* value) override {
        if (value == nullptr) return E_POINTER;
        std::int16_t v = *value;
        return PutSetting([v](Display& d) { d.put_TransparencyLevel(v); });
    }

    // Never reports a failure: a pop-up that cannot be made is not shown.
    HRESULT STDMETHODCALLTYPE Popup() override {
        PopupCallScope call;
        try {
            Display display(CurrentThreadContext());
            display.ShowPopup(sinks_);
        } catch (...) {
            TraceFailure("thread context");
        }
        return S_OK;
    }

    // _Display2 -----------------------------------------------------------
    // As Popup, and the pop-up's number (0 when none could be made).
    HRESULT STDMETHODCALLTYPE ShowPopup(LONG* number) override {
        if (number == nullptr) return E_POINTER;
        *number = 0;
        PopupCallScope call;
        try {
            Display display(CurrentThreadContext());
            *number = display.ShowPopup(sinks_);
        } catch (...) {
            TraceFailure("thread context");
        }
        return S_OK;
    }

    // IConnectionPointContainer -------------------------------------------
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
        if (points == nullptr) return E_POINTER;
        *points = new (std::nothrow) OnePointEnum(&point_);
        return *points ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        if (point == nullptr) return E_POINTER;
        *point = nullptr;
        if (!IsEqualIID(riid, DIID___Display)) return CONNECT_E_NOCONNECTION;
        *point = &point_;
        point_.AddRef();
        return S_OK;
    }

    // IProvideClassInfo2 --------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        ComPtr<ITypeLib> library;
        HRESULT hr = LoadLibrary(library);
        if (FAILED(hr)) return hr;
        return library->GetTypeInfoOfGuid(CLSID_Display, info);
    }
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override {
        if (guid == nullptr) return E_POINTER;
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
            *guid = GUID_NULL;
            return E_INVALIDARG;
        }
        *guid = DIID___Display;
        return S_OK;
    }

private:
    // The type information comes from this DLL's own resource, never from
    // the registered keys, so an unregistered or re-registered copy still
    // serves its own description.
    static HRESULT LoadLibrary(ComPtr<ITypeLib>& library) {
        std::wstring path = ServerPath();
        if (path.empty()) return E_UNEXPECTED;
        return ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Out());
    }
    HRESULT LoadTypeInfo() {
        if (typeInfo_) return S_OK;
        ComPtr<ITypeLib> library;
        HRESULT hr = LoadLibrary(library);
        if (FAILED(hr)) return hr;
        return library->GetTypeInfoOfGuid(IID__Display, typeInfo_.Out());
    }
    HRESULT LoadNewTypeInfo() {
        if (newTypeInfo_) return S_OK;
        ComPtr<ITypeLib> library;
        HRESULT hr = LoadLibrary(library);
        if (FAILED(hr)) return hr;
        ComPtr<ITypeInfo> info;
        hr = library->GetTypeInfoOfGuid(IID__Display2, info.Out());
        if (FAILED(hr)) return hr;
        // The dispatch half of the dual interface: it knows the members of
        // _Display too, under their own identifiers.
        HREFTYPE ref = 0;
        if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &ref))) {
            ComPtr<ITypeInfo> dispatchHalf;
            if (SUCCEEDED(info->GetRefTypeInfo(ref, dispatchHalf.Out()))) info = std::move(dispatchHalf);
        }
        newTypeInfo_ = std::move(info);
        return S_OK;
    }

    // The one connection point, for __Display; it lives inside the object
    // and counts its references with it.
    class Point final : public IConnectionPoint {
    public:
        explicit Point(DisplayObject& owner) : owner_(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
            if (object == nullptr) return E_POINTER;
            if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
                *object = static_cast<IConnectionPoint*>(this);
                AddRef();
                return S_OK;
            }
            *object = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return owner_.AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return owner_.Release(); }
        HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
            if (iid == nullptr) return E_POINTER;
            *iid = DIID___Display;
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override {
            if (container == nullptr) return E_POINTER;
            *container = static_cast<IConnectionPointContainer*>(&owner_);
            owner_.AddRef();
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
            return owner_.sinks_->Advise(sink, cookie);
        }
        HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override { return owner_.sinks_->Unadvise(cookie); }
        HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override {
            if (connections == nullptr) return E_POINTER;
            *connections = nullptr;
            return E_NOTIMPL;
        }

    private:
        DisplayObject& owner_;
    };

    std::atomic<ULONG> refs_{1};
    ComPtr<ITypeInfo> typeInfo_;
    ComPtr<ITypeInfo> newTypeInfo_;
    std::shared_ptr<DisplaySinks> sinks_ = std::make_shared<DisplaySinks>();
    Point point_;
};

}  // namespace

HRESULT CreateDisplayObject(REFIID riid, void** object) {
    DisplayObject* display = nullptr;
    try {
        display = new DisplayObject();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = display->QueryInterface(riid, object);
    display->Release();
    return hr;
}

}  // namespace ql::win32
