// events_host.exe: a C++ host that sinks every event of Quenlow.Display
// through its connection point and drives the pop-ups with real clicks
// (SendInput, as a user's). It prints one line per event it hears:
//
//   event SINK NAME POPUP [ARG]     e.g. "event main closed 7 2"
//
// and "key=value" lines for the facts the script checks. Commands:
//
//   events_host clicks       body, link (handled and not), close image,
//                            display time, the limit of four
//   events_host release      the object released right after ShowPopup
//   events_host failing      a sink that fails with an exception before
//                            the one that records
//   events_host box          a sink that shows a message box when a
//                            pop-up has risen
//   events_host errorbox     a pop-up closes while a start-up's error box
//                            is up inside ShowPopup
//   events_host threadend    a thread ends under its pop-up (shown through
//                            Popup), its object still held
//
// Pop-ups are named in the output by their order of showing (p1, p2, ...)
// beside their numbers, so the script can compare sequences.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "Quenlow_h.h"
#include "testkit/wine_test_util.h"

namespace {

using qlwine::Pump;
using qlwine::PumpUntil;

DWORD g_mainThread = 0;
bool g_insideShowPopup = false;
int g_eventsInsideShowPopup = 0;
int g_eventsOffThread = 0;
std::map<LONG, std::string> g_names;  // pop-up number -> p1, p2, ...

std::string Name(LONG popup) {
    auto it = g_names.find(popup);
    return it == g_names.end() ? "p?" + std::to_string(popup) : it->second;
}

class Sink final : public IDispatch {
public:
    enum class Mode { kRecord, kFail, kBox };
    Sink(const char* name, Mode mode) : name_(name), mode_(mode) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID___Display)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the stack
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO* exception, UINT*) override {
        if (g_insideShowPopup) ++g_eventsInsideShowPopup;
        if (GetCurrentThreadId() != g_mainThread) ++g_eventsOffThread;
        ++heard;
        const UINT n = params ? params->cArgs : 0;
        // Arguments come last first; the pop-up's number is the first one.
        auto arg = [&](UINT i) -> VARIANT& { return params->rgvarg[n - 1 - i]; };
        const LONG popup = n > 0 && V_VT(&arg(0)) == VT_I4 ? V_I4(&arg(0)) : -1;
        std::string line = "event " + name_ + " ";
        switch (id) {
        case 1: line += "shown " + Name(popup); break;
        case 2: line += "clicked " + Name(popup); break;
        case 3: {
            std::wstring address = n > 1 && V_VT(&arg(1)) == VT_BSTR ? V_BSTR(&arg(1)) : L"";
            char utf8[1024] = {};
            WideCharToMultiByte(CP_UTF8, 0, address.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
            line += "link " + Name(popup) + " " + utf8;
            const bool take = address.size() > 5 && address.compare(address.size() - 5, 5, L":take") == 0;
            if (mode_ == Mode::kRecord && take && n > 2 && V_VT(&arg(2)) == (VT_BOOL | VT_BYREF))
                *V_BOOLREF(&arg(2)) = VARIANT_TRUE;
            break;
        }
        case 4: {
            const LONG reason = n > 1 && V_VT(&arg(1)) == VT_I4 ? V_I4(&arg(1)) : -1;
            line += "closed " + Name(popup) + " " + std::to_string(reason);
            break;
        }
        default: line += "unknown " + std::to_string(id); break;
        }
        std::printf("%s\n", line.c_str());
        if (mode_ == Mode::kFail) {
            // What a script sink that raised an error hands back.
            if (exception) {
                exception->wCode = 1001;
                exception->bstrSource = SysAllocString(L"events_host");
                exception->bstrDescription = SysAllocString(L"this sink always fails");
            }
            return DISP_E_EXCEPTION;
        }
        if (mode_ == Mode::kBox && id == 1 && boxes == 0) {
            ++boxes;
            std::printf("box-open %s\n", Name(popup).c_str());
            MessageBoxW(nullptr, L"A sink's message box", L"events_host box", MB_OK);
            std::printf("box-closed %s\n", Name(popup).c_str());
        }
        return S_OK;
    }

    long refs() const { return refs_; }
    int heard = 0;
    int boxes = 0;

private:
    std::string name_;
    Mode mode_;
    long refs_ = 1;
};

struct Connection {
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
};

bool Connect(IUnknown* display, Sink& sink, Connection* c) {
    IConnectionPointContainer* container = nullptr;
    if (FAILED(display->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))))
        return false;
    HRESULT hr = container->FindConnectionPoint(DIID___Display, &c->point);
    container->Release();
    if (FAILED(hr)) return false;
    return SUCCEEDED(c->point->Advise(&sink, &c->cookie));
}

void Disconnect(Connection* c) {
    if (!c->point) return;
    c->point->Unadvise(c->cookie);
    c->point->Release();
    c->point = nullptr;
}

_Display2* CreateDisplay() {
    _Display2* display = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_Display, nullptr, CLSCTX_INPROC_SERVER, IID__Display2,
                                  reinterpret_cast<void**>(&display));
    std::printf("hr CoCreateInstance 0x%08lX\n", static_cast<unsigned long>(hr));
    return SUCCEEDED(hr) ? display : nullptr;
}

void PutBody(_Display2* display, const std::wstring& body, LONG seconds) {
    BSTR text = SysAllocStringLen(body.data(), static_cast<UINT>(body.size()));
    display->put_Body(&text);
    SysFreeString(text);
    display->put_DisplayTimeSeconds(&seconds);
}

BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM p) {
    if (IsWindowVisible(hwnd)) reinterpret_cast<std::vector<HWND>*>(p)->push_back(hwnd);
    return TRUE;
}
std::vector<HWND> VisibleWindows() {
    std::vector<HWND> out;
    EnumThreadWindows(GetCurrentThreadId(), CollectVisible, reinterpret_cast<LPARAM>(&out));
    return out;
}

struct Shown {
    LONG number = 0;
    HWND hwnd = nullptr;
};

// Shows a pop-up through ShowPopup and names it pN; its window is the one
// visible window of this thread that was not there before.
Shown Show(_Display2* display) {
    const std::vector<HWND> before = VisibleWindows();
    Shown s;
    g_insideShowPopup = true;
    HRESULT hr = display->ShowPopup(&s.number);
    g_insideShowPopup = false;
    if (FAILED(hr)) std::printf("hr ShowPopup 0x%08lX\n", static_cast<unsigned long>(hr));
    g_names[s.number] = "p" + std::to_string(g_names.size() + 1);
    // A pop-up that finds the corner full waits hidden until the oldest has
    // gone, which takes this thread's messages.
    PumpUntil(8000, [&] {
        for (HWND h : VisibleWindows())
            if (std::find(before.begin(), before.end(), h) == before.end()) s.hwnd = h;
        return s.hwnd != nullptr;
    });
    std::printf("showed %s number-nonzero=%d window=%d\n", Name(s.number).c_str(), s.number != 0 ? 1 : 0,
                s.hwnd ? 1 : 0);
    return s;
}

// Waits until the sink has heard `count` events in all.
bool WaitHeard(const Sink& sink, int count, DWORD ms = 8000) {
    return PumpUntil(ms, [&] { return sink.heard >= count; });
}

// The view sits 58, 34 px inside a pop-up of the design size; the link is
// its first word, the rest of the first line is empty.
void ClickAt(HWND popup, int x, int y) {
    RECT r{};
    GetWindowRect(popup, &r);
    qlwine::SendClick(r.left + x, r.top + y);
}
void ClickLink(HWND popup) { ClickAt(popup, 58 + 10, 34 + 6); }
void ClickBody(HWND popup) { ClickAt(popup, 58 + 240, 34 + 30); }
void ClickCloseImage(HWND popup) {
    RECT r{};
    GetWindowRect(popup, &r);
    qlwine::SendClick(r.right - 16, r.top + 12);
}

const wchar_t kLinkBody[] = L"<a href=\"qlevents:open\">WWWWWWWWWWWW</a>";

int Clicks() {
    _Display2* display = CreateDisplay();
    if (!display) return 1;
    {
        IProvideClassInfo2* info = nullptr;
        GUID source{};
        if (SUCCEEDED(display->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)))) {
            info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source);
            info->Release();
        }
        std::printf("default-source-is-events=%d\n", IsEqualGUID(source, DIID___Display) ? 1 : 0);
        // The class's own description names the events as its default source.
        IProvideClassInfo* classInfo = nullptr;
        ITypeInfo* coclass = nullptr;
        bool sourceFound = false;
        if (SUCCEEDED(display->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&classInfo))) &&
            SUCCEEDED(classInfo->GetClassInfo(&coclass))) {
            TYPEATTR* attr = nullptr;
            if (SUCCEEDED(coclass->GetTypeAttr(&attr))) {
                for (UINT i = 0; i < attr->cImplTypes; ++i) {
                    INT flags = 0;
                    HREFTYPE ref = 0;
                    ITypeInfo* impl = nullptr;
                    TYPEATTR* implAttr = nullptr;
                    if (SUCCEEDED(coclass->GetImplTypeFlags(i, &flags)) &&
                        (flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) ==
                            (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE) &&
                        SUCCEEDED(coclass->GetRefTypeOfImplType(i, &ref)) &&
                        SUCCEEDED(coclass->GetRefTypeInfo(ref, &impl)) && SUCCEEDED(impl->GetTypeAttr(&implAttr))) {
                        sourceFound = IsEqualGUID(implAttr->guid, DIID___Display);
                        impl->ReleaseTypeAttr(implAttr);
                    }
                    if (impl) impl->Release();
                }
                std::printf("class-info-is-display=%d\n", IsEqualGUID(attr->guid, CLSID_Display) ? 1 : 0);
                coclass->ReleaseTypeAttr(attr);
            }
            coclass->Release();
        }
        if (classInfo) classInfo->Release();
        std::printf("class-info-source-is-events=%d\n", sourceFound ? 1 : 0);
        // The object's own description knows the old members under their
        // identifiers, and ShowPopup.
        ITypeInfo* own = nullptr;
        if (SUCCEEDED(display->GetTypeInfo(0, LOCALE_USER_DEFAULT, &own))) {
            for (const wchar_t* member : {L"Popup", L"Icon", L"ShowPopup"}) {
                LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
                MEMBERID id = MEMBERID_NIL;
                own->GetIDsOfNames(names, 1, &id);
                std::printf("typeinfo %ls=0x%08lX\n", member, static_cast<unsigned long>(id));
            }
            own->Release();
        }
    }
    Sink sink("main", Sink::Mode::kRecord);
    Connection c;
    std::printf("connected=%d\n", Connect(display, sink, &c) ? 1 : 0);

    // 1. The body, the link let go (the policy opens it), the close image.
    PutBody(display, L"<a href=\"qlevents:open\">WWWWWWWWWWWW</a>", 0);
    Shown p1 = Show(display);
    WaitHeard(sink, 1);
    Pump(300);
    ClickBody(p1.hwnd);
    WaitHeard(sink, 2);
    ClickLink(p1.hwnd);
    WaitHeard(sink, 3);
    ClickCloseImage(p1.hwnd);
    WaitHeard(sink, 4);

    // 2. The link taken over by the sink, then the display time.
    PutBody(display, L"<a href=\"qlevents:take\">WWWWWWWWWWWW</a>", 1);
    Shown p2 = Show(display);
    WaitHeard(sink, 5);
    ClickLink(p2.hwnd);
    WaitHeard(sink, 7, 10000);

    // 3. The limit of four: the fifth tells the oldest to close.
    PutBody(display, L"stacked", 0);
    std::vector<Shown> stack;
    for (int i = 0; i < 5; ++i) {
        stack.push_back(Show(display));
        WaitHeard(sink, 8 + i);
    }
    WaitHeard(sink, 13);
    Pump(500);
    std::printf("heard=%d\n", sink.heard);
    // 4. Released with pop-ups standing: they close without a word, and
    // the sink is let go at once.
    Disconnect(&c);
    const int before = sink.heard;
    display->Release();
    std::printf("sink-refs-after-release=%ld\n", sink.refs());
    for (const Shown& s : stack)
        if (IsWindow(s.hwnd)) PostMessageW(s.hwnd, WM_CLOSE, 0, 0);
    PumpUntil(8000, [] { return VisibleWindows().empty(); });
    Pump(300);
    std::printf("heard-after-release=%d\n", sink.heard - before);
    return 0;
}

int Release() {
    _Display2* display = CreateDisplay();
    if (!display) return 1;
    Sink sink("main", Sink::Mode::kRecord);
    Connection c;
    std::printf("connected=%d\n", Connect(display, sink, &c) ? 1 : 0);
    PutBody(display, kLinkBody, 1);
    Shown p = Show(display);
    // Released at once, as hosts do with Popup; the connection point is
    // let go too, without Unadvise.
    c.point->Release();
    display->Release();
    std::printf("sink-refs-after-release=%ld\n", sink.refs());
    Pump(1000);
    ClickBody(p.hwnd);
    PumpUntil(10000, [] { return VisibleWindows().empty(); });
    std::printf("closed-by-itself=%d\n", VisibleWindows().empty() ? 1 : 0);
    Pump(300);
    std::printf("heard=%d\n", sink.heard);
    CoFreeUnusedLibrariesEx(0, 0);
    std::printf("dll-loaded=%d\n", GetModuleHandleW(L"Quenlow.dll") ? 1 : 0);
    return 0;
}

int Failing() {
    _Display2* display = CreateDisplay();
    if (!display) return 1;
    Sink failing("failing", Sink::Mode::kFail);
    Sink sink("main", Sink::Mode::kRecord);
    Connection c1, c2;
    std::printf("connected=%d\n", Connect(display, failing, &c1) && Connect(display, sink, &c2) ? 1 : 0);
    PutBody(display, kLinkBody, 1);
    Show(display);
    WaitHeard(sink, 2, 10000);
    Pump(300);
    Disconnect(&c1);
    Disconnect(&c2);
    display->Release();
    return 0;
}

// While the box is up: the rectangles of the two pop-ups, then the box closed.
struct BoxWatch {
    HWND a = nullptr, b = nullptr;
    RECT ra{}, rb{};
    bool found = false;
};

DWORD WINAPI WatchBox(LPVOID p) {
    auto* w = static_cast<BoxWatch*>(p);
    HWND box = nullptr;
    for (int i = 0; i < 200 && !box; ++i) {
        Sleep(50);
        box = FindWindowW(L"#32770", L"events_host box");
    }
    if (!box) return 0;
    w->found = true;
    Sleep(1500);  // the stack's own re-stacks run meanwhile
    GetWindowRect(w->a, &w->ra);
    GetWindowRect(w->b, &w->rb);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
}

void PrintRect(const char* name, const RECT& r) {
    std::printf("%s=%ld,%ld,%ld,%ld\n", name, r.left, r.top, r.right, r.bottom);
}

int Box() {
    _Display2* display = CreateDisplay();
    if (!display) return 1;
    Sink sink("main", Sink::Mode::kRecord);
    Sink boxing("box", Sink::Mode::kBox);
    Connection c1;
    std::printf("connected=%d\n", Connect(display, sink, &c1) ? 1 : 0);
    PutBody(display, L"below", 0);
    Shown a = Show(display);
    WaitHeard(sink, 1);
    Pump(500);
    RECT before{};
    GetWindowRect(a.hwnd, &before);
    PrintRect("a-before", before);
    Connection c2;
    Connect(display, boxing, &c2);
    PutBody(display, L"above", 0);
    BoxWatch watch;
    Shown b = Show(display);
    watch.a = a.hwnd;
    watch.b = b.hwnd;
    HANDLE thread = CreateThread(nullptr, 0, WatchBox, &watch, 0, nullptr);
    PumpUntil(15000, [&] { return boxing.boxes > 0 && WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; });
    Pump(500);
    std::printf("box-found=%d\n", watch.found ? 1 : 0);
    PrintRect("a-during", watch.ra);
    PrintRect("b-during", watch.rb);
    RECT ra{}, rb{};
    GetWindowRect(a.hwnd, &ra);
    GetWindowRect(b.hwnd, &rb);
    PrintRect("a-after", ra);
    PrintRect("b-after", rb);
    const bool topA = (GetWindowLongW(a.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    const bool topB = (GetWindowLongW(b.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    std::printf("topmost-after=%d%d\n", topA ? 1 : 0, topB ? 1 : 0);
    ClickCloseImage(b.hwnd);
    PumpUntil(5000, [&] { return !IsWindow(b.hwnd); });
    ClickCloseImage(a.hwnd);
    PumpUntil(5000, [&] { return !IsWindow(a.hwnd); });
    Pump(300);
    CloseHandle(thread);
    Disconnect(&c1);
    Disconnect(&c2);
    display->Release();
    return 0;
}

// Closes the first box of this process with the given title after ms.
struct BoxCloser {
    const wchar_t* title;
    DWORD ms;
    bool found = false;
};
DWORD WINAPI CloseBoxLater(LPVOID p) {
    auto* c = static_cast<BoxCloser*>(p);
    HWND box = nullptr;
    for (int i = 0; i < 200 && !box; ++i) {
        Sleep(50);
        box = FindWindowW(L"#32770", c->title);
    }
    if (!box) return 0;
    c->found = true;
    Sleep(c->ms);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
}

// A start-up that fails shows its error box inside ShowPopup, and the box
// dispatches the thread's messages: an older pop-up closes meanwhile, and
// its host hears of it only once ShowPopup has returned.
int ErrorBox() {
    _Display2* display = CreateDisplay();
    if (!display) return 1;
    Sink sink("main", Sink::Mode::kRecord);
    Connection c;
    std::printf("connected=%d\n", Connect(display, sink, &c) ? 1 : 0);
    PutBody(display, L"closes on time", 1);
    Show(display);
    WaitHeard(sink, 1);
    BoxCloser closer{L"Error", 2500};
    HANDLE thread = CreateThread(nullptr, 0, CloseBoxLater, &closer, 0, nullptr);
    PutBody(display, L"refused", 66);  // beyond what the close timer holds
    const int before = sink.heard;
    Show(display);
    std::printf("error-box-found=%d\n", closer.found ? 1 : 0);
    std::printf("heard-during-showpopup=%d\n", sink.heard - before);
    WaitHeard(sink, 3);  // the first one closed, the refused one has risen
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    for (HWND h : VisibleWindows()) PostMessageW(h, WM_CLOSE, 0, 0);
    PumpUntil(5000, [] { return VisibleWindows().empty(); });
    Disconnect(&c);
    display->Release();
    return 0;
}

// A second thread shows a pop-up through Popup (not ShowPopup) and ends
// while it stands, its object still held: the sink hears the pop-up close
// because its thread ends, on that thread.
struct EndingThread {
    Sink* sink;
    _Display2* display = nullptr;
    DWORD id = 0;
    DWORD closedOn = 0;
};
EndingThread* g_ending = nullptr;

class ThreadEndSink final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        if (id == 1) std::printf("thread-event shown\n");
        if (id == 4 && params->cArgs == 2) {
            std::printf("thread-event closed reason=%ld\n", V_I4(&params->rgvarg[0]));
            if (g_ending) g_ending->closedOn = GetCurrentThreadId();
        }
        return S_OK;
    }
};
ThreadEndSink g_threadEndSink;

DWORD WINAPI ShowAndEnd(LPVOID p) {
    auto* t = static_cast<EndingThread*>(p);
    t->id = GetCurrentThreadId();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(CoCreateInstance(CLSID_Display, nullptr, CLSCTX_INPROC_SERVER, IID__Display2,
                                   reinterpret_cast<void**>(&t->display)))) {
        IConnectionPointContainer* container = nullptr;
        IConnectionPoint* point = nullptr;
        DWORD cookie = 0;
        t->display->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        if (container && SUCCEEDED(container->FindConnectionPoint(DIID___Display, &point)))
            point->Advise(&g_threadEndSink, &cookie);
        if (container) container->Release();
        if (point) point->Release();
        PutBody(t->display, L"its thread ends", 0);
        t->display->Popup();
        Pump(1500);  // risen
    }
    // The object stays held: the thread ends under its pop-up.
    return 0;
}

int ThreadEnd() {
    EndingThread t{nullptr};
    g_ending = &t;
    HANDLE thread = CreateThread(nullptr, 0, ShowAndEnd, &t, 0, nullptr);
    WaitForSingleObject(thread, 20000);
    CloseHandle(thread);
    std::printf("closed-on-its-thread=%d\n", t.closedOn != 0 && t.closedOn == t.id ? 1 : 0);
    std::printf("windows-left=%d\n", VisibleWindows().empty() ? 0 : 1);
    g_ending = nullptr;
    return 0;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) {
        std::fprintf(stderr, "usage: events_host clicks|release|failing|box\n");
        return 2;
    }
    g_mainThread = GetCurrentThreadId();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring command = argv[1];
    int rc = 2;
    if (command == L"clicks") rc = Clicks();
    else if (command == L"release") rc = Release();
    else if (command == L"failing") rc = Failing();
    else if (command == L"box") rc = Box();
    else if (command == L"errorbox") rc = ErrorBox();
    else if (command == L"threadend") rc = ThreadEnd();
    std::printf("events-inside-showpopup=%d\n", g_eventsInsideShowPopup);
    std::printf("events-off-thread=%d\n", g_eventsOffThread);
    CoUninitialize();
    LocalFree(argv);
    std::printf("done\n");
    return rc;
}
