// The COM face of Display: IDispatch is served from the embedded type
// library, so argument coercion and its errors are the platform's; the
// _Display methods forward to the portable ql::Display of the calling
// thread. The object itself holds no settings.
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
