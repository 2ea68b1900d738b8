/*
 * Answers a screen reader's questions about one window through a COM object that asks a callback
 * for the window's current content instead of storing it. ServeAccessible creates the object and
 * hands it to the platform; after that its reference count alone decides how long it lives, which
 * may be longer than the window. Name, description, role, state, location, navigation and default
 * action all pass through Look, which settles that the window can be read and that the child id is
 * valid before an answer is picked.
 */
#include "platform/win32/accessible.h"

#include <ole2.h>
#include <oleacc.h>

#include <new>

namespace ql::win32 {
namespace {

// Child ids start at 1 because 0 is CHILDID_SELF, the object itself.
constexpr LONG kButton = 1;  // the one child: the close button

// The toolchain's oleacc import library resolves IID_IAccessible to an
// import thunk, not to the identifier: the header's own declaration is used.

BSTR Bstr(const std::u16string& s) { return ::SysAllocStringLen(W(s), static_cast<UINT>(s.size())); }

class PopupAccessible final : public IAccessible {
public:
    PopupAccessible(HWND hwnd, AccessibleInfoSource source) : hwnd_(hwnd), source_(source) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves all
        // three.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            // The pointer handed out counts as a reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because refs_ no longer exists once the object has
        // deleted itself.
        const LONG n = ::InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    // IDispatch: screen readers call the virtual table.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        // A count of 0 says there is no type information, in line with GetTypeInfo and the name
        // lookup answering E_NOTIMPL.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        if (!Alive()) return RPC_E_DISCONNECTED;
        // The parent is the system's standard object for the whole window, as this object stands
        // for its client area. Only the handle is needed, so source_ is not asked.
        return ::AccessibleObjectFromWindow(hwnd_, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                            reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (!count) return E_POINTER;
        AccessibleInfo info;
        if (!Read(&info)) return RPC_E_DISCONNECTED;
        *count = info.hasButton ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Goes by the id alone, without reading the window. Id 1 gives S_FALSE and a null pointer,
        // which tells the caller to keep asking this object, passing 1 as the child.
        const LONG id = ChildId(child);
        if (id == CHILDID_SELF) {
            AddRef();
            *out = this;
            return S_OK;
        }
        // The button is a simple element of this object.
        return id == kButton ? S_FALSE : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        return Text(child, name, [](const AccessibleInfo& i, LONG id) -> const std::u16string* {
            return id == CHILDID_SELF ? &i.name : &i.buttonName;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT, BSTR* value) override {
        if (value) *value = nullptr;
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        return Text(child, description, [](const AccessibleInfo& i, LONG id) -> const std::u16string* {
            // The button has no description; Text turns the null into S_FALSE.
            return id == CHILDID_SELF ? &i.description : nullptr;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        return Number(child, role, [](LONG id) -> LONG {
            // Look has already refused ids other than the window and a present button, so the
            // second branch can only mean the button.
            return id == CHILDID_SELF ? ROLE_SYSTEM_ALERT : ROLE_SYSTEM_PUSHBUTTON;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        // For a window already gone this yields true, but Number then fails in Look before the
        // flag is used.
        const bool hidden = !::IsWindowVisible(hwnd_);
        return Number(child, state, [hidden](LONG id) -> LONG {
            return (id == CHILDID_SELF ? STATE_SYSTEM_READONLY : 0) | (hidden ? STATE_SYSTEM_INVISIBLE : 0);
        });
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override {
        if (help) *help = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* shortcut) override {
        if (shortcut) *shortcut = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (!focus) return E_POINTER;
        ::VariantInit(focus);  // the pop-up never takes the focus
        // S_FALSE with an empty variant means that nothing here has the focus.
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (!selection) return E_POINTER;
        ::VariantInit(selection);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (!action) return E_POINTER;
        *action = nullptr;
        AccessibleInfo info;
        LONG id = 0;
        if (const HRESULT hr = Look(child, &info, &id); FAILED(hr)) return hr;
        if (id != kButton) return S_FALSE;
        *action = ::SysAllocString(L"Press");
        // A null string here can only mean that the allocation failed. On success the caller owns
        // the string and frees it.
        return *action ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (!left || !top || !width || !height) return E_POINTER;
        *left = *top = *width = *height = 0;
        AccessibleInfo info;
        LONG id = 0;
        if (const HRESULT hr = Look(child, &info, &id); FAILED(hr)) return hr;
        RECT rc{};
        if (id == CHILDID_SELF) {
            ::GetWindowRect(hwnd_, &rc);
        } else {
            // The button's rectangle is in client coordinates, while the window's is already in
            // screen coordinates. Both corners are mapped, so the size is taken afterwards: a
            // button at 180,4 to 196,20 in a client area starting at 1000,700 is reported at
            // 1180,704, 16 by 16.
            rc = ToRECT(info.button);
            ::MapWindowPoints(hwnd_, HWND_DESKTOP, reinterpret_cast<POINT*>(&rc), 2);
        }
        *left = rc.left;
        *top = rc.top;
        *width = rc.right - rc.left;
        *height = rc.bottom - rc.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        if (!end) return E_POINTER;
        ::VariantInit(end);
        AccessibleInfo info;
        LONG id = 0;
        if (const HRESULT hr = Look(start, &info, &id); FAILED(hr)) return hr;
        // With a single child, first and last are the same. Any other direction, or a start at the
        // button, ends in S_FALSE with an empty variant.
        if (id == CHILDID_SELF && info.hasButton &&
            (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD)) {
            end->vt = VT_I4;
            end->lVal = kButton;
            return S_OK;
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
        if (!hit) return E_POINTER;
        ::VariantInit(hit);
        AccessibleInfo info;
        if (!Read(&info)) return RPC_E_DISCONNECTED;
        // The point arrives in screen coordinates and must be converted before it is compared with
        // the client area and the button.
        POINT pt{x, y};
        ::ScreenToClient(hwnd_, &pt);
        RECT client{};
        ::GetClientRect(hwnd_, &client);
        if (!::PtInRect(&client, pt)) return S_FALSE;
        hit->vt = VT_I4;
        // Without a button, or beside it, a point in the client area belongs to the window itself.
        hit->lVal = info.hasButton && info.button.Contains(pt.x, pt.y) ? kButton : CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        AccessibleInfo info;
        LONG id = 0;
        if (const HRESULT hr = Look(child, &info, &id); FAILED(hr)) return hr;
        // The window itself has no action. For the button, success means that the close message
        // was queued, not that the window has closed.
        if (id != kButton) return DISP_E_MEMBERNOTFOUND;
        // As the close image's click does, but later: the window must not
        // go while this call is still being answered.
        return ::PostMessageW(hwnd_, WM_CLOSE, 0, 0) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // Anything but a VT_I4 variant becomes -1, which matches no element, so Valid refuses it; an
    // empty variant is not taken for the window.
    static LONG ChildId(const VARIANT& v) { return v.vt == VT_I4 ? v.lVal : -1; }
    // The button's id holds only while the window shows one: a caller that remembered 1 gets
    // E_INVALIDARG after the button has gone.
    static bool Valid(const AccessibleInfo& info, LONG id) {
        return id == CHILDID_SELF || (id == kButton && info.hasButton);
    }
    bool Alive() const { return ::IsWindow(hwnd_) != FALSE; }
    // The order matters: source_ is called only for a handle that still names a window. Its
    // refusal counts as a failed read too.
    bool Read(AccessibleInfo* info) const { return Alive() && source_(hwnd_, info); }
    // What the window tells now, and which of its elements child names.
    HRESULT Look(const VARIANT& child, AccessibleInfo* info, LONG* id) const {
        // Reading comes before the id check, so a vanished window is reported as disconnected even
        // when the id is bad.
        if (!Read(info)) return RPC_E_DISCONNECTED;
        *id = ChildId(child);
        return Valid(*info, *id) ? S_OK : E_INVALIDARG;
    }

    template <typename Pick>
    HRESULT Text(VARIANT child, BSTR* out, Pick pick) {
        if (!out) return E_POINTER;
        *out = nullptr;
        AccessibleInfo info;
        LONG id = 0;
        if (const HRESULT hr = Look(child, &info, &id); FAILED(hr)) return hr;
        // The pointer leads into the local info, so the text must be copied into the BSTR before
        // this method returns.
        const std::u16string* text = pick(info, id);
        if (!text || text->empty()) return S_FALSE;
        *out = Bstr(*text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    template <typename Pick>
    HRESULT Number(VARIANT child, VARIANT* out, Pick pick) {
        if (!out) return E_POINTER;
        ::VariantInit(out);
        AccessibleInfo info;
        LONG id = 0;
        if (const HRESULT hr = Look(child, &info, &id); FAILED(hr)) return hr;
        // The type is set only after Look succeeds, so on failure the caller's variant stays
        // empty.
        out->vt = VT_I4;
        out->lVal = pick(id);
        return S_OK;
    }

    // Starts at 1 for the creator, whose reference ServeAccessible gives up.
    LONG refs_ = 1;
    HWND hwnd_;
    AccessibleInfoSource source_;
};

}  // namespace

LRESULT ServeAccessible(HWND hwnd, WPARAM wParam, AccessibleInfoSource source) {
    AccessibleInfo probe;
    // Probing first means that a window with nothing to tell gets the default handling and no
    // object is made.
    if (!source || !source(hwnd, &probe)) return 0;
    // With nothrow, running out of memory gives null and the default answer rather than an
    // exception in the window procedure.
    auto* object = new (std::nothrow) PopupAccessible(hwnd, source);
    if (!object) return 0;
    const LRESULT result = ::LresultFromObject(__uuidof(IAccessible), wParam, object);
    // LresultFromObject holds references of its own when it succeeds. If it failed, dropping the
    // creator's reference deletes the object here.
    object->Release();
    // A failure comes back as an error code, not a positive result, and is turned into 0 so that
    // the default procedure answers.
    return result > 0 ? result : 0;
}

}  // namespace ql::win32
