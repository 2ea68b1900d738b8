// The COM face of Display: IDispatch is served from the embedded type
// library, so argument coercion and its errors are the platform's; the
// _Display methods forward to the portable ql::Display of the calling
// thread. The object itself holds no settings.
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "component/display.h"
#include "component/win32/com_server.h"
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

class DisplayObject final : public _Display {
public:
    DisplayObject() { ++g_objectCount; }
    ~DisplayObject() { --g_objectCount; }
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    // IUnknown ------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, IID__Display)) {
            *object = static_cast<_Display*>(this);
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
        HRESULT hr = LoadTypeInfo();
        if (FAILED(hr)) return hr;
        typeInfo_->AddRef();
        *info = typeInfo_.Get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        HRESULT hr = LoadTypeInfo();
        if (FAILED(hr)) return hr;
        return typeInfo_->GetIDsOfNames(names, count, ids);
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
        try {
            Display display(CurrentThreadContext());
            display.Popup();
        } catch (...) {
            TraceFailure("thread context");
        }
        return S_OK;
    }

private:
    // The type information comes from this DLL's own resource, never from
    // the registered keys, so an unregistered or re-registered copy still
    // serves its own description.
    HRESULT LoadTypeInfo() {
        if (typeInfo_) return S_OK;
        std::wstring path = ServerPath();
        if (path.empty()) return E_UNEXPECTED;
        ComPtr<ITypeLib> library;
        HRESULT hr = ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Out());
        if (FAILED(hr)) return hr;
        return library->GetTypeInfoOfGuid(IID__Display, typeInfo_.Out());
    }

    std::atomic<ULONG> refs_{1};
    ComPtr<ITypeInfo> typeInfo_;
};

}  // namespace

HRESULT CreateDisplayObject(REFIID riid, void** object) {
    auto* display = new (std::nothrow) DisplayObject();
    if (display == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = display->QueryInterface(riid, object);
    display->Release();
    return hr;
}

}  // namespace ql::win32
