// The window-manager, shell and kernel calls, one-to-one over the platform.
#include "platform/win32/win32_api.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <exception>
#include <vector>

#include "platform/os.h"
#include "platform/win32/scoped_win.h"
#include "platform/win32/win32_platform.h"

namespace ql::win32 {
namespace {

// Implements the Os interface on user32, shell32 and kernel32; callers get an instance through
// CreateOs. Many methods only convert handles and strings and hand back the platform's result,
// while others add the buffer sizing, looping or cleanup that the platform call leaves to its
// caller. The class has no fields, so results rest on platform state such as the thread's message
// queue, the clipboard and the last-error value. EnumWindows and DoEvents can run other code
// before they return: the first calls the caller's proc through EnumThunk, the second dispatches
// to window procedures.
static_assert(sizeof(WINDOWPLACEMENT) == sizeof(WindowPlacement));
// These checks back the raw byte copy in GetWindowPlacement, whose struct contains a RECT. Equal
// size does not prove equal layout, so the portable fields must also keep the platform's order.
static_assert(sizeof(RECT) == sizeof(Rect));

// Travels through user32 as the LPARAM of EnumThunk. proc and lParam are the caller's own; error
// stays null unless proc threw.
struct EnumContext {
    Os::EnumWindowsProc proc;
    std::intptr_t lParam;
    std::exception_ptr error;
};

// An exception must not unwind through user32's frames: it stops the
// enumeration here and is rethrown once EnumWindows has returned.
BOOL CALLBACK EnumThunk(HWND hwnd, LPARAM lParam) {
    auto* context = reinterpret_cast<EnumContext*>(lParam);
    try {
        return context->proc(FromHwnd(hwnd), context->lParam) != 0 ? TRUE : FALSE;
    } catch (...) {
        context->error = std::current_exception();
        return FALSE;
    }
}

// Attributes of what is not a plain file on this machine: folders, devices,
// links and junctions (which may lead to another machine), and cloud or
// archive placeholders whose reading fetches them from the network.
constexpr DWORD kNotRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT |
                              FILE_ATTRIBUTE_OFFLINE | 0x00040000 /* RECALL_ON_OPEN */ |
                              0x00400000 /* RECALL_ON_DATA_ACCESS */;

// An absolute path on a drive of this machine ("C:\\..."), not a network
// drive, no part of it a link or junction, and naming a regular file. Each
// step is looked at without being opened, so nothing here reaches another
// machine or waits on a device.
bool OnLocalDisk(const std::u16string& path) {
    auto slash = [](char16_t c) { return c == '\\' || c == '/'; };
    const bool drive = path.size() > 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') &&
                       path[1] == ':' && slash(path[2]);
    if (!drive) return false;
    const std::u16string root = path.substr(0, 2) + u"\\";
    switch (::GetDriveTypeW(W(root))) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
    case DRIVE_RAMDISK: break;
    default: return false;  // network drives, and drives that are not there
    }
    for (std::size_t i = 3; i <= path.size(); ++i) {
        if (i < path.size() && !slash(path[i])) continue;
        if (i == 3 || slash(path[i - 1])) continue;
        const DWORD attributes = ::GetFileAttributesW(W(path.substr(0, i)));
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
        if (i == path.size() && (attributes & kNotRegular)) return false;
    }
    return true;
}

}  // namespace

LocalRead ReadLocalDiskFile(const std::u16string& path, std::size_t maxBytes,
                            const std::function<bool(const std::u16string&)>& seen, std::string* contents,
                            std::u16string* identity) {
    if (!OnLocalDisk(path)) return LocalRead::kRefused;
    // The last step of the path is not followed if it became a link since
    // it was looked at; the handle then shows it, and is refused.
    ScopedHandle file(::CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                                    nullptr));
    if (!file) return LocalRead::kRefused;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.Get(), &info) ||
        (info.dwFileAttributes & kNotRegular) != 0)
        return LocalRead::kRefused;
    // The volume and the file's index name it however its path is spelled
    // (letter case, short names, links).
    wchar_t name[32];
    ::swprintf(name, 32, L"%08lx:%08lx%08lx", info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
    const std::u16string id(reinterpret_cast<const char16_t*>(name));
    if (identity) *identity = id;
    if (seen && seen(id)) return LocalRead::kSeen;
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxBytes) return LocalRead::kRefused;
    // The size may change while it is read: never more than the cap.
    std::string data(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(data.size() - have, 1u << 20));
        if (!::ReadFile(file.Get(), data.data() + have, ask, &got, nullptr)) return LocalRead::kRefused;
        if (got == 0) break;
        have += got;
        if (have > maxBytes) return LocalRead::kRefused;
        if (have == data.size()) data.resize(std::min<std::size_t>(data.size() * 2, maxBytes + 1));
    }
    data.resize(have);
    *contents = std::move(data);
    return LocalRead::kRead;
}

namespace {

// The desktop watch of one thread: out-of-context WinEvent hooks, whose
// callbacks come on the hooking thread while it dispatches messages.
struct DesktopWatch {
    HWINEVENTHOOK created = nullptr;
    HWINEVENTHOOK renamed = nullptr;
    std::vector<Hwnd> reported;
    bool overflow = false;
};
constexpr std::size_t kWatchCapacity = 64;
// The thread's watch, in a system slot: a thread_local of this DLL lives
// on the heap and is lost when the DLL is freed on a thread that goes on.
class WatchSlot {
public:
    WatchSlot() : index_(::TlsAlloc()) {}
    ~WatchSlot() {
        if (index_ != TLS_OUT_OF_INDEXES) ::TlsFree(index_);
    }
    DesktopWatch* Get() const {
        return index_ == TLS_OUT_OF_INDEXES ? nullptr : static_cast<DesktopWatch*>(::TlsGetValue(index_));
    }
    void Set(DesktopWatch* watch) const {
        if (index_ != TLS_OUT_OF_INDEXES) ::TlsSetValue(index_, watch);
    }

private:
    DWORD index_;
};
const WatchSlot& TheWatchSlot() {
    static const WatchSlot slot;
    return slot;
}

void CALLBACK WatchCallback(HWINEVENTHOOK, DWORD, HWND hwnd, LONG idObject, LONG idChild, DWORD, DWORD) {
    DesktopWatch* watch = TheWatchSlot().Get();
    if (watch == nullptr || hwnd == nullptr || idObject != OBJID_WINDOW || idChild != CHILDID_SELF) return;
    if (::GetAncestor(hwnd, GA_PARENT) != ::GetDesktopWindow()) return;  // a child window
    if (watch->reported.size() >= kWatchCapacity) {
        watch->overflow = true;
        return;
    }
    watch->reported.push_back(FromHwnd(hwnd));
}

// Wine (8) reports only the creation of windows of other processes to an
// out-of-context hook, never their retitling (nor moves, shows, hides or
// destruction): there a watch can prove nothing.
bool PlatformReportsRetitling() {
    static const bool reports = [] {
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll == nullptr || ::GetProcAddress(ntdll, "wine_get_version") == nullptr;
    }();
    return reports;
}

// A shell item's identifier list.
struct ItemListTraits {
    static PIDLIST_ABSOLUTE None() { return nullptr; }
    static void Release(PIDLIST_ABSOLUTE item) { ::ILFree(item); }
};
using ScopedItemList = Scoped<PIDLIST_ABSOLUTE, ItemListTraits>;

class Win32Os final : public Os {
public:
    ~Win32Os() override {
        WatchDesktop(false);
    }

    // False can mean that the platform call failed or that proc returned 0 to stop early; the
    // result alone does not tell them apart.
    bool EnumWindows(EnumWindowsProc proc, std::intptr_t lParam) override {
        if (proc == nullptr) return false;
        // May live on the stack because ::EnumWindows makes all its callbacks before it returns.
        EnumContext context{proc, lParam, nullptr};
        BOOL ok = ::EnumWindows(&EnumThunk, reinterpret_cast<LPARAM>(&context));
        if (context.error) std::rethrow_exception(context.error);
        return ok != FALSE;
    }

    int GetWindowTextLengthA(Hwnd hWnd) override { return ::GetWindowTextLengthA(ToHwnd(hWnd)); }

    // maxCount includes the terminator but the returned length does not, so a buffer of 10 holds
    // at most 9 characters and longer text is cut.
    int GetWindowTextA(Hwnd hWnd, char* buffer, int maxCount) override {
        return ::GetWindowTextA(ToHwnd(hWnd), buffer, maxCount);
    }

    int GetClassNameA(Hwnd hWnd, char* buffer, int maxCount) override {
        return ::GetClassNameA(ToHwnd(hWnd), buffer, maxCount);
    }

    int IsWindowVisible(Hwnd hWnd) override { return ::IsWindowVisible(ToHwnd(hWnd)); }

    bool GetWindowPlacement(Hwnd hWnd, WindowPlacement* placement) override {
        if (placement == nullptr) return false;
        WINDOWPLACEMENT native;
        // Copied in as well as out, because the platform reads the length field; the caller must
        // have set it before the call.
        std::memcpy(&native, placement, sizeof native);
        BOOL ok = ::GetWindowPlacement(ToHwnd(hWnd), &native);
        std::memcpy(static_cast<void*>(placement), &native, sizeof native);
        return ok != FALSE;
    }

    bool SystemParametersInfoWorkArea(Rect* rect) override {
        if (rect == nullptr) return false;
        // Seeded from the caller's values, so a call that fails without writing leaves *rect as it
        // was.
        RECT native = ToRECT(*rect);
        // The work area is that of the primary monitor, without the taskbar.
        BOOL ok = ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &native, 0);
        *rect = FromRECT(native);
        return ok != FALSE;
    }

    // Zero is a possible value as well as the failure result.
    std::int32_t GetWindowLongA(Hwnd hWnd, int index) override {
        return static_cast<std::int32_t>(::GetWindowLongA(ToHwnd(hWnd), index));
    }

    std::int32_t SetWindowLongA(Hwnd hWnd, int index, std::int32_t value) override {
        return static_cast<std::int32_t>(::SetWindowLongA(ToHwnd(hWnd), index, value));
    }

    bool SetLayeredWindowAttributes(Hwnd hWnd, Colour key, std::uint8_t alpha,
                                    std::uint32_t flags) override {
        // ToColorref masks off the top byte, so 0x80000005 would arrive as 0x00000005. No system
        // colour is looked up here, unlike Resolve in the window system.
        return ::SetLayeredWindowAttributes(ToHwnd(hWnd), ToColorref(key), alpha, flags) != FALSE;
    }

    bool SetWindowPos(Hwnd hWnd, Hwnd insertAfter, int x, int y, int cx, int cy,
                      std::uint32_t flags) override {
        return ::SetWindowPos(ToHwnd(hWnd), ToHwnd(insertAfter), x, y, cx, cy, flags) != FALSE;
    }

    bool MoveWindow(Hwnd hWnd, int x, int y, int width, int height, bool repaint) override {
        return ::MoveWindow(ToHwnd(hWnd), x, y, width, height, repaint ? TRUE : FALSE) != FALSE;
    }

    bool SetWindowRgn(Hwnd hWnd, const Rect* part, bool redraw) override {
        ScopedGdiObj<HRGN> region(part ? ::CreateRectRgn(part->left, part->top, part->right, part->bottom)
                                       : nullptr);
        if (part && !region) return false;
        // The system owns the region once it is set.
        if (::SetWindowRgn(ToHwnd(hWnd), region.Get(), redraw ? TRUE : FALSE)) {
            region.Detach();
            // A wait that returns at once: where what the region uncovers
            // reaches the screen only when the thread waits (Wine, whose X
            // server shows the screen's old pixels there until then), it
            // does now.
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
            return true;
        }
        return false;
    }

    bool PostMessageA(Hwnd hWnd, std::uint32_t msg, std::uintptr_t wParam,
                      std::intptr_t lParam) override {
        // Only queues the message: true does not mean it was handled, and anything lParam points
        // to must outlive this call.
        return ::PostMessageA(ToHwnd(hWnd), msg, static_cast<WPARAM>(wParam),
                              static_cast<LPARAM>(lParam)) != FALSE;
    }

    CursorHandle LoadCursorA(int id) override {
        // The null module selects the system's predefined cursors, which are shared and must not
        // be destroyed.
        return reinterpret_cast<CursorHandle>(::LoadCursorA(nullptr, MAKEINTRESOURCEA(id)));
    }

    CursorHandle SetCursor(CursorHandle cursor) override {
        return reinterpret_cast<CursorHandle>(::SetCursor(reinterpret_cast<HCURSOR>(cursor)));
    }

    int MessageBox(Hwnd owner, const std::u16string& text, const std::u16string& title,
                   std::uint32_t style) override {
        // Blocks until the box is closed, but its modal loop keeps dispatching this thread's
        // messages, so timers and paints can re-enter the caller's code.
        return ::MessageBoxW(ToHwnd(owner), W(text), W(title), style);
    }

    void SetClipboardText(const std::u16string& text) override {
        // Gives up silently when another window has the clipboard open; the old contents then
        // stay.
        if (!::OpenClipboard(nullptr)) return;
        ::EmptyClipboard();
        // Counts the terminator that CF_UNICODETEXT requires: "abc" takes (3 + 1) * 2 = 8 bytes.
        const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
        // The clipboard takes only moveable memory, hence the lock around the copy.
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (memory != nullptr) {
            if (void* p = ::GlobalLock(memory)) {
                std::memcpy(p, text.c_str(), bytes);
                ::GlobalUnlock(memory);
                // On success the clipboard owns the memory.
                if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) ::GlobalFree(memory);
            } else {
                ::GlobalFree(memory);
            }
        }
        ::CloseClipboard();
    }

    std::intptr_t ShellExecuteA(Hwnd owner, const char* operation, const char* file,
                                const char* parameters, const char* directory,
                                int showCmd) override {
        // Not a real handle: a value above 32 means success, anything lower is an error code.
        return reinterpret_cast<std::intptr_t>(
            ::ShellExecuteA(ToHwnd(owner), operation, file, parameters, directory, showCmd));
    }

    void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

    std::u16string GetEnvironmentVariable(std::u16string_view name, bool* found) override {
        // A view need not end in a terminator, which the platform call relies on; the copy adds
        // one.
        const std::u16string key(name);
        // First guess at the size. A value of 100 characters returns 101, the buffer grows to 101,
        // and the second call returns 100, which fits. The loop also covers a value that grows
        // between two calls.
        std::u16string value(64, u'\0');
        for (;;) {
            ::SetLastError(ERROR_SUCCESS);
            DWORD n = ::GetEnvironmentVariableW(W(key), reinterpret_cast<wchar_t*>(value.data()),
                                                static_cast<DWORD>(value.size()));
            if (n == 0) {
                // Zero is both "not set" and "set to the empty string".
                if (found) *found = ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
                return {};
            }
            // On success n leaves out the terminator, so a fit is strictly less than the buffer
            // size; 63 characters fit in 64.
            if (n < value.size()) {
                value.resize(n);
                if (found) *found = true;
                return value;
            }
            value.resize(n);  // n includes the terminator when the buffer was short
        }
    }

    LocalTime GetLocalTime() override {
        SYSTEMTIME st{};
        ::GetLocalTime(&st);
        LocalTime t;
        t.year = st.wYear;
        t.month = st.wMonth;
        t.day = st.wDay;
        t.hour = st.wHour;
        t.minute = st.wMinute;
        t.second = st.wSecond;
        t.milliseconds = st.wMilliseconds;
        return t;
    }

    std::u16string TimeSeparator() override {
        wchar_t buffer[8] = {};
        int n = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, buffer, 8);
        // n counts the terminator: 0 is failure, 1 an empty separator, and both fall back to a
        // colon. For ":" n is 2 and one character is kept.
        if (n <= 1) return u":";
        return std::u16string(reinterpret_cast<const char16_t*>(buffer), n - 1);
    }

    std::u16string AnsiToUnicode(std::string_view bytes) override {
        // The platform treats a zero count as an error, so empty input is answered here.
        if (bytes.empty()) return {};
        const int count = static_cast<int>(bytes.size());
        // The first call only measures. With an explicit count no terminator is added, and
        // embedded nulls are converted like other characters.
        int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), count, nullptr, 0);
        if (n <= 0) return {};
        std::u16string out(n, u'\0');
        ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), count,
                              reinterpret_cast<wchar_t*>(out.data()), n);
        return out;
    }

    std::string UnicodeToAnsi(std::u16string_view text) override {
        if (text.empty()) return {};
        const int count = static_cast<int>(text.size());
        // Characters outside the ANSI code page are replaced, and the null last argument means the
        // loss is not reported.
        int n = ::WideCharToMultiByte(CP_ACP, 0, W(text), count, nullptr, 0, nullptr, nullptr);
        if (n <= 0) return {};
        std::string out(n, '\0');
        ::WideCharToMultiByte(CP_ACP, 0, W(text), count, out.data(), n, nullptr, nullptr);
        return out;
    }

    std::u16string ModulePath() override {
        std::u16string path(MAX_PATH, u'\0');
        for (;;) {
            DWORD n = ::GetModuleFileNameW(ModuleInstance(), reinterpret_cast<wchar_t*>(path.data()),
                                           static_cast<DWORD>(path.size()));
            if (n == 0) return {};
            // A 300-character path first returns 260, equal to the buffer size, so the buffer
            // doubles to 520; the next call returns 300 and the string is trimmed to that.
            if (n < path.size()) {
                path.resize(n);
                return path;
            }
            // Truncated: the platform fills the buffer exactly.
            path.resize(path.size() * 2);
        }
    }

    bool ReadFile(const std::u16string& path, std::string* contents) override {
        if (contents == nullptr) return false;
        // Held by an owner: growing the string can throw.
        ScopedHandle file(::CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        std::string data;
        LARGE_INTEGER size{};
        if (::GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0 && size.QuadPart < (1LL << 30)) {
            data.reserve(static_cast<std::size_t>(size.QuadPart));
        }
        bool ok = true;
        char chunk[64 * 1024];
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr)) {
                ok = false;
                break;
            }
            if (got == 0) break;
            data.append(chunk, got);
        }
        if (ok) *contents = std::move(data);
        return ok;
    }

    // Link and image policy ---------------------------------------------

    std::intptr_t ShellExecuteW(Hwnd owner, const char16_t* operation, const char16_t* file,
                                const char16_t* parameters, const char16_t* directory,
                                int showCmd) override {
        auto w = [](const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); };
        return reinterpret_cast<std::intptr_t>(::ShellExecuteW(ToHwnd(owner), w(operation), w(file),
                                                               w(parameters), w(directory), showCmd));
    }

    bool OpenFolderAndSelect(const std::u16string& path) override {
        // The shell shows the item from its identifier list; no command
        // line is built from the file's name.
        const ScopedItemList item(::ILCreateFromPathW(W(path)));
        if (!item) return false;
        return SUCCEEDED(::SHOpenFolderAndSelectItems(item.Get(), 0, nullptr, 0));
    }

    std::uint32_t GetDriveTypeW(const std::u16string& root) override { return ::GetDriveTypeW(W(root)); }

    std::uint32_t GetFileAttributesW(const std::u16string& path) override {
        return ::GetFileAttributesW(W(path));
    }

    bool AssocIsDangerous(const std::u16string& extension) override {
        return ::AssocIsDangerous(W(extension)) != FALSE;
    }

    bool ReadUserSettingString(const std::u16string& key, const std::u16string& name,
                               std::u16string* value) override {
        DWORD bytes = 0;
        if (::RegGetValueW(HKEY_CURRENT_USER, W(key), W(name), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS)
            return false;
        std::u16string text(bytes / sizeof(char16_t) + 1, u'\0');
        bytes = static_cast<DWORD>(text.size() * sizeof(char16_t));
        if (::RegGetValueW(HKEY_CURRENT_USER, W(key), W(name), RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
            ERROR_SUCCESS)
            return false;
        text.resize(::wcsnlen(reinterpret_cast<const wchar_t*>(text.c_str()), text.size()));
        if (value) *value = std::move(text);
        return true;
    }

    bool ReadFileStart(const std::u16string& path, std::size_t count, std::string* bytes) override {
        if (bytes == nullptr) return false;
        ScopedHandle file(::CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        std::string data(count, '\0');
        DWORD got = 0;
        if (::GetFileType(file.Get()) != FILE_TYPE_DISK ||
            !::ReadFile(file.Get(), data.data(), static_cast<DWORD>(count), &got, nullptr))
            return false;
        data.resize(got);
        *bytes = std::move(data);
        return true;
    }

    bool ReadLocalFile(const std::u16string& path, std::size_t maxBytes, std::string* contents) override {
        return contents != nullptr && ReadLocalDiskFile(path, maxBytes, nullptr, contents) == LocalRead::kRead;
    }

    std::unique_ptr<ImageFiles> NewImageFiles() override { return CreateImageFiles(); }

    void DoEvents() override {
        // One pass over what is pending. The cap keeps a window that keeps
        // invalidating itself from holding the caller here for ever.
        MSG msg;
        // PeekMessageW does not wait, so an empty queue ends the loop at once. The null window
        // handle takes messages for any window of this thread, and their handlers run before
        // DoEvents returns.
        for (int i = 0; i < 10000 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (msg.message == WM_QUIT) {
                // The host's own loop must still see it.
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }

    // The 64-bit counter does not wrap after about 49.7 days as the 32-bit one does.
    std::uint64_t TickCount() override { return ::GetTickCount64(); }

    bool GetWindowRect(Hwnd hWnd, Rect* rect) override {
        if (rect == nullptr) return false;
        RECT native{};
        if (!::GetWindowRect(ToHwnd(hWnd), &native)) return false;
        *rect = FromRECT(native);
        return true;
    }

    bool WatchDesktop(bool on) override {
        if (!on) {
            if (watch_.created) ::UnhookWinEvent(watch_.created);
            if (watch_.renamed) ::UnhookWinEvent(watch_.renamed);
            watch_ = DesktopWatch{};
            if (TheWatchSlot().Get() == &watch_) TheWatchSlot().Set(nullptr);
            return false;
        }
        if (watch_.created && watch_.renamed) return true;
        if (!PlatformReportsRetitling()) return false;
        // One object per thread, and hooks report to the thread that set them.
        TheWatchSlot().Set(&watch_);
        const DWORD flags = WINEVENT_OUTOFCONTEXT;
        watch_.created = ::SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, &WatchCallback, 0, 0, flags);
        watch_.renamed =
            ::SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, &WatchCallback, 0, 0, flags);
        if (!watch_.created || !watch_.renamed) {
            WatchDesktop(false);
            return false;
        }
        return true;
    }

    bool TakeDesktopChanges(std::vector<Hwnd>* windows) override {
        if (windows) windows->clear();
        if (!watch_.created) return false;
        const bool complete = !watch_.overflow;
        if (windows) windows->swap(watch_.reported);
        watch_.reported.clear();
        watch_.overflow = false;
        return complete;
    }

    bool LockPopupSlots() override {
        // One mutex per session, whatever copy of the component holds it;
        // held only while a pop-up counts the others and shows itself.
        if (!slots_) slots_.Reset(::CreateMutexW(nullptr, FALSE, L"Local\\Quenlow.PopupSlots"));
        if (!slots_) return true;
        const DWORD waited = ::WaitForSingleObject(slots_.Get(), kSlotsWaitMs);
        return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    void UnlockPopupSlots() override {
        if (slots_) ::ReleaseMutex(slots_.Get());
    }

private:
    // A holder that does not let go costs a pop-up its turn, not the host.
    static constexpr DWORD kSlotsWaitMs = 20;
    DesktopWatch watch_;
    ScopedKernelHandle slots_;
};

}  // namespace

std::unique_ptr<Os> CreateOs() {
    InstallTraceFromSettings();
    return std::make_unique<Win32Os>();
}

}  // namespace ql::win32
