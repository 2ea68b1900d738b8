// The class factory of Display. It is a static object: its references do
// not keep the server loaded, server locks do.
#include "component/win32/com_server.h"

namespace ql::win32 {
namespace {

class DisplayFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: no call here frees the static factory, so QueryInterface can hand out the
    // pointer without AddRef.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid,
                                             void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // DisplayObject answers IUnknown itself and keeps no outer pointer, so it cannot be
        // aggregated.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // The object starts with one reference, which is released after its QueryInterface; an
        // unsupported riid therefore destroys it and leaves *object null.
        return CreateDisplayObject(riid, object);
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        // An unlock at zero is ignored: from -1, the next lock would only reach 0 and
        // DllCanUnloadNow would not see it.
        if (lock) {
            ++g_lockCount;
        } else if (g_lockCount.load() > 0) {
            --g_lockCount;
        }
        return S_OK;
    }
};

DisplayFactory g_factory;

}  // namespace

IClassFactory* DisplayClassFactory() { return &g_factory; }

}  // namespace ql::win32
