// The simulated desktop: one machine in memory, deterministic, for the
// tests and benchmarks of the portable core. It implements Os and
// WindowSystem for any number of simulated processes and threads, all run
// by the one real thread that drives the desktop.
//
// Usage:
//
//   ql::sim::Desktop desktop;                      // 1920 x 1080, work area
//   desktop.SetWorkArea({0, 0, 1920, 1040});       // 0,0-1920,1040, 96 dpi
//   desktop.SetDpi(120);                           // before windows are made
//   desktop.AddFile(u"C:\\Quenlow\\Pelmark.css", "body { }");
//   ql::sim::Process& host = desktop.AddProcess(u"C:\\Quenlow\\Quenlow.dll");
//   ql::sim::Thread& a = desktop.AddThread(host);
//   ql::sim::Thread& b = desktop.AddThread(desktop.AddProcess(u"D:\\Other\\Quenlow.dll"));
//   auto contextA = std::make_shared<ql::ThreadContext>(a.os(), a.windows());
//   a.Attach(contextA);            // per-thread state of the core, kept (and
//                                  // released) by the thread
//   ql::FrmPopupMsg::Popup(*contextA);  // forms on a.windows(), calls on a.os()
//   desktop.Advance(250);          // runs the machine 250 virtual ms: posted
//                                  // messages and timer ticks of all threads,
//                                  // in time order
//   desktop.RunPending();          // only what is due now
//   for (const ql::sim::WindowInfo& w : desktop.TopLevelWindows())  // z-order,
//       ...w.handle, w.title, w.bounds, w.visible, w.topmost, w.alpha...  // top first
//   desktop.PaintText(hwnd);       // display list of a window and its children
//   desktop.Click(x, y);           // mouse input at screen coordinates
//   desktop.MessageBoxes(), desktop.ShellCalls(), desktop.PostedMessages()
//
// Declare the desktop before everything that uses it. Windows whose owner
// keeps itself alive (a pop-up until it unloads) outlive a test that ends
// first: call CloseAllWindows() and RunPending() for a clean end. The
// destructor runs no handler; it only cuts the remaining window objects
// loose so that destroying them later is harmless.
//
// Time: every thread shares one virtual clock (ms). Advance delivers, in
// order of due time, then thread creation order, then posted messages before
// timers, then the order of posting or of the timer's start: posted
// messages (due when posted) and timer ticks (a timer started at t with
// interval i is due at t + i, t + 2i, ...; ticks missed while a handler
// held the clock, by Sleep, come as one). Events run on the window's own
// thread's handlers, synchronously; an exception out of a handler is caught
// and counted (EventErrors), as the real window procedure would swallow it.
// Size changes (SetBounds, MoveWindow, SetWindowPos) reach OnSized at once,
// whichever thread makes them. Sleep moves the clock and dispatches nothing;
// DoEvents dispatches the calling thread's due events once, then takes
// SetDoEventsCostMs of virtual time.
//
// What the window manager does that matters here: one z-order of the
// top-level windows of all processes, top-most band first; new windows at
// the top of the normal band; GetWindowPlacement in workspace coordinates
// (from the work area's corner) except for tool windows; negative sizes
// taken as 0; handles never reused, and every call on a destroyed one fails
// (0, false, nothing written). Form windows have class "QuenlowForm",
// child windows "QuenlowChild", as on the real backend.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native.h"
#include "platform/os.h"
#include "platform/sim/recording_canvas.h"
#include "platform/types.h"

namespace ql::sim {

class Desktop;
class Thread;
class SimOs;
class SimWindowSystem;
class SimWindow;
struct WindowRec;

class Process {
public:
    std::uint32_t Id() const { return id_; }
    const std::u16string& ModulePath() const { return modulePath_; }

private:
    friend class Desktop;
    Process(std::uint32_t id, std::u16string modulePath) : id_(id), modulePath_(std::move(modulePath)) {}
    std::uint32_t id_;
    std::u16string modulePath_;
};

class Thread {
public:
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // The thread's platform objects.
    Os& os();
    WindowSystem& windows();
    Process& process() const { return process_; }
    Desktop& desktop() const { return desktop_; }
    std::uint32_t Id() const { return id_; }
    int Order() const { return order_; }  // creation order on the desktop, from 0

    // Dispatches the thread's due posted messages and due timers once.
    void DoEvents();

    // Keeps an object for the thread's lifetime (its per-thread state, say).
    void Attach(std::shared_ptr<void> object) { attached_.push_back(std::move(object)); }

    // A hung thread dispatches nothing (timers, posted messages, positions
    // asked of it asynchronously) until it is released; a call that would
    // wait for it is counted in CallCounts::waitsOnHungThread instead.
    void SetHung(bool hung) { hung_ = hung; }
    bool Hung() const { return hung_; }

private:
    friend class Desktop;
    Thread(Desktop& desktop, Process& process, std::uint32_t id, int order);
    Desktop& desktop_;
    Process& process_;
    std::uint32_t id_;
    int order_;
    std::unique_ptr<SimOs> os_;
    std::unique_ptr<SimWindowSystem> windows_;
    std::vector<std::shared_ptr<void>> attached_;
    bool hung_ = false;
};

// A snapshot of one window.
struct WindowInfo {
    Hwnd handle = 0;
    Hwnd parent = 0;             // 0 for a top-level window
    std::uint32_t threadId = 0;
    std::uint32_t processId = 0;
    std::u16string caption;      // as set
    std::string title;           // as GetWindowTextA reads it (ANSI)
    std::string className;
    Rect bounds;                 // screen for top-level windows, else parent's client
    Rect screenBounds;
    bool visible = false;        // its own visible state
    bool topmost = false;
    std::int32_t exStyle = 0;    // as GetWindowLongA(GWL_EXSTYLE) reads it
    bool layeredAttributesSet = false;
    std::uint8_t alpha = 255;
    Colour colourKey = 0;
    std::uint32_t layeredFlags = 0;
    bool destroyed = false;
    int timers = 0;              // running timers
    int iconWidth = 0, iconHeight = 0;  // the icon set, 0 when none
    int classCursor = kIdcArrow;
    bool invalidated = false;    // needs painting
    int activations = 0;         // SetWindowPos calls without NOACTIVATE
    int alerts = 0;              // screen-reader alerts raised
    Rect shownBounds;            // screen: the part its region shows
};

struct TimerInfo {
    int id = 0;
    std::uint32_t interval = 0;
    std::uint64_t nextDue = 0;
};

struct MessageBoxCall {
    std::uint32_t threadId = 0;
    Hwnd owner = 0;
    std::u16string text;
    std::u16string title;
    std::uint32_t style = 0;
    std::uint64_t time = 0;
};

struct ShellCall {
    std::uint32_t threadId = 0;
    Hwnd owner = 0;
    std::optional<std::string> operation, file, parameters, directory;  // nullopt: NULL
    int showCmd = 0;
    std::uint64_t time = 0;
};

// A ShellExecuteW call (the link handler's).
struct WideShellCall {
    std::uint32_t threadId = 0;
    Hwnd owner = 0;
    std::optional<std::u16string> operation, file, parameters, directory;  // nullopt: NULL
    int showCmd = 0;
};

struct PostedMessage {
    std::uint32_t fromThreadId = 0;
    Hwnd hwnd = 0;
    std::uint32_t msg = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::uint64_t time = 0;
    bool accepted = false;  // false: the handle named no window
};

// A window of some other program: no handlers of its own.
struct ForeignWindow {
    std::u16string caption;
    std::string className = "Notepad";
    Rect bounds{};
    bool visible = true;
    bool topmost = false;
    std::int32_t exStyle = 0;
    bool closeDestroys = true;  // what WM_CLOSE does to it
};

// Counts of the calls a benchmark or test may care about.
struct CallCounts {
    long enumWindows = 0;
    long getWindowText = 0;
    long getWindowPlacement = 0;
    long setWindowPos = 0;
    long moveWindow = 0;
    long postMessage = 0;
    long sleep = 0;
    long doEvents = 0;
    long getWindowRect = 0;
    long getWindowTextLength = 0;
    // Synchronous calls on a window of a hung thread (each would have
    // blocked the caller).
    long waitsOnHungThread = 0;
};

class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Screen ----------------------------------------------------------------
    void SetScreenSize(int width, int height);  // the work area follows: full screen
    Rect Screen() const { return screen_; }
    void SetWorkArea(const Rect& area) { workArea_ = area; }
    Rect WorkArea() const { return workArea_; }
    // While set, SystemParametersInfoWorkArea fails and leaves the rectangle.
    void SetWorkAreaFails(bool fails) { workAreaFails_ = fails; }
    void SetDpi(int dpi) { dpiX_ = dpiY_ = dpi; }
    void SetDpi(int dpiX, int dpiY) { dpiX_ = dpiX; dpiY_ = dpiY; }
    int DpiX() const { return dpiX_; }
    int DpiY() const { return dpiY_; }
    void SetSysColor(int index, Colour colour);
    Colour SysColor(int index) const;

    // Machine ---------------------------------------------------------------
    std::uint64_t Now() const { return now_; }
    // The local time at this moment; it advances with the clock.
    void SetLocalTime(const LocalTime& time);
    LocalTime CurrentLocalTime() const;
    void SetTimeSeparator(std::u16string separator) { timeSeparator_ = std::move(separator); }
    const std::u16string& TimeSeparator() const { return timeSeparator_; }
    // Names are case-insensitive. SystemDrive is "C:" to begin with.
    void SetEnvironmentVariable(std::u16string_view name, std::u16string value);
    void RemoveEnvironmentVariable(std::u16string_view name);
    std::optional<std::u16string> EnvironmentVariable(std::u16string_view name) const;
    // Files for ReadFile; paths compare case-insensitively, '/' as '\'.
    void AddFile(std::u16string_view path, std::string contents);
    void RemoveFile(std::u16string_view path);
    // Folders for GetFileAttributesW (files are those of AddFile).
    void AddFolder(std::u16string_view path);
    // Types (".exe") that AssocIsDangerous reports; none to begin with,
    // as on Wine.
    void SetDangerousType(std::u16string extension) { dangerousTypes_.push_back(std::move(extension)); }
    // GetDriveTypeW of a drive letter; every drive is fixed to begin with.
    void SetDriveType(char16_t letter, std::uint32_t type) { driveTypes_[letter | 0x20] = type; }
    // The paths OpenFolderAndSelect was asked to show, in order.
    const std::vector<std::u16string>& FoldersShown() const { return foldersShown_; }
    // REG_SZ values under HKEY_CURRENT_USER.
    void SetUserSettingString(std::u16string key, std::u16string name, std::u16string value);
    // Every path the component asked about or read (attributes, reads), in
    // order, as given.
    const std::vector<std::u16string>& FileAccesses() const { return fileAccesses_; }
    // The folder LoadPicture reads <name>.bmp from.
    void SetPicturesDir(std::string dir);
    const std::string& PicturesDir() const { return picturesDir_; }
    // The ANSI code page (Windows-1252; '?' for what it cannot represent).
    static std::u16string AnsiToUnicode(std::string_view bytes);
    static std::string UnicodeToAnsi(std::u16string_view text);

    // Processes and threads -------------------------------------------------
    Process& AddProcess(std::u16string modulePath);
    Thread& AddThread(Process& process);
    std::vector<Thread*> Threads() const;

    // Driving time ----------------------------------------------------------
    // Runs the machine forward ms virtual milliseconds.
    void Advance(std::uint64_t ms);
    // Delivers what is due now on every thread (and what that posts).
    void RunPending();
    // Virtual time one DoEvents call takes, after its dispatching (1 ms to
    // begin with): a loop that pumps until TickCount moves must end, as it
    // does on a real machine. 0 makes DoEvents take no time.
    void SetDoEventsCostMs(std::uint32_t ms) { doEventsCostMs_ = ms; }
    // Sends WM_CLOSE to every live window that has handlers, newest first
    // (for a clean end of a test).
    void CloseAllWindows();

    // Windows of other programs ---------------------------------------------
    Hwnd AddForeignWindow(Thread& thread, const ForeignWindow& window);
    void DestroyWindow(Hwnd hwnd);
    void SetWindowCaption(Hwnd hwnd, std::u16string caption);
    // The thread's process ends at once: its windows vanish and no handler
    // of theirs runs.
    void KillThread(Thread& thread);

    // The desktop watch (Os::WatchDesktop): false models a platform that
    // does not report creations and retitlings (WatchDesktop then fails).
    void SetWatchSupported(bool supported) { watchSupported_ = supported; }
    // How many reports a watching thread keeps before it loses count.
    static constexpr std::size_t kWatchCapacity = 64;

    // Input -----------------------------------------------------------------
    // At screen coordinates; the deepest visible window under the point
    // (or the one holding the capture) gets the event in its client
    // coordinates.
    void MouseMove(int x, int y);
    void MouseDown(MouseButton button, int x, int y);
    void MouseUp(MouseButton button, int x, int y);
    void MouseWheel(int delta, int x, int y);
    void Click(int x, int y);  // move, left down, left up
    // At client coordinates of a window.
    Point ClientToScreen(Hwnd hwnd, int x, int y) const;
    void ClickWindow(Hwnd hwnd, int x, int y);
    void MouseMoveWindow(Hwnd hwnd, int x, int y);
    void KeyDown(Hwnd hwnd, int virtualKey, std::uint32_t modifiers);
    // The pointer shown now (a system cursor id, 0 when none).
    int CurrentCursorId() const { return cursorId_; }
    Hwnd Capture() const { return capture_; }

    // Painting --------------------------------------------------------------
    // Paints the window and its visible descendants into canvas: for each
    // window a line "window <class> L,T WxH" (bounds in the painted
    // window's client coordinates), the background fill the native layer
    // does, then the handler's operations, shifted into the painted
    // window's coordinates. Clears the invalidated marks.
    void Paint(Hwnd hwnd, RecordingCanvas& canvas);
    std::string PaintText(Hwnd hwnd);

    // Inspection ------------------------------------------------------------
    std::optional<WindowInfo> Window(Hwnd hwnd) const;  // destroyed ones too
    // What the window tells a screen reader; false when nothing of its own.
    bool AccessibleInfoOf(Hwnd hwnd, AccessibleInfo* info) const;
    std::vector<WindowInfo> TopLevelWindows() const;    // live, z-order, top first
    std::vector<Hwnd> ZOrder() const { return zorder_; }
    std::vector<WindowInfo> Children(Hwnd hwnd) const;  // live, creation order
    std::vector<TimerInfo> Timers(Hwnd hwnd) const;
    int LiveWindowCount() const;
    int LiveTimerCount() const;
    int PendingMessageCount() const;
    // Positions asked asynchronously of a thread's windows and not yet applied.
    int PendingWindowPosCount(const Thread& thread) const;
    const std::vector<MessageBoxCall>& MessageBoxes() const { return messageBoxes_; }
    const std::vector<ShellCall>& ShellCalls() const { return shellCalls_; }
    const std::vector<WideShellCall>& WideShellCalls() const { return wideShellCalls_; }
    const std::vector<std::u16string>& ClipboardTexts() const { return clipboard_; }
    const std::vector<PostedMessage>& PostedMessages() const { return posted_; }
    const CallCounts& Calls() const { return calls_; }
    int EventErrors() const { return eventErrors_; }
    const std::string& LastEventError() const { return lastEventError_; }

    // Hooks -----------------------------------------------------------------
    // Called when a message box opens (before it returns IDOK).
    std::function<void(Thread&, const MessageBoxCall&)> onMessageBox;
    // Called after Sleep has moved the clock.
    std::function<void(Thread&, std::uint32_t ms)> onSleep;

private:
    friend class Thread;
    friend class SimOs;
    friend class SimWindowSystem;
    friend class SimWindow;

    struct EventKey {
        std::uint64_t time;
        int threadOrder;
        int kind;  // -1 position asked asynchronously, 0 posted message, 1 timer
        std::uint64_t seq;
        bool operator<(const EventKey& o) const;
    };
    struct Event {
        Hwnd hwnd = 0;
        std::uint32_t msg = 0;  // posted messages
        std::uintptr_t wParam = 0;
        std::intptr_t lParam = 0;
        int timerId = 0;  // timers
        // Positions asked asynchronously (kind -1).
        Hwnd insertAfter = 0;
        Rect position;
        std::uint32_t flags = 0;
    };

    WindowRec* Find(Hwnd hwnd) const;      // live only
    WindowRec* FindAny(Hwnd hwnd) const;   // destroyed too
    WindowRec& Create(Thread& thread, Hwnd parent, NativeWindowEvents* events, std::string className,
                      Colour back);
    void Destroy(WindowRec& rec);
    void SetBounds(WindowRec& rec, Rect bounds);
    Rect ScreenBounds(const WindowRec& rec) const;
    bool EffectivelyVisible(const WindowRec& rec) const;
    void ZRemove(Hwnd hwnd);
    void ZInsertTop(WindowRec& rec);
    void ZInsertBottom(WindowRec& rec);
    void ZInsertAfter(WindowRec& rec, Hwnd after);
    void StartTimer(WindowRec& rec, int id, std::uint32_t interval);
    void StopTimer(WindowRec& rec, int id);
    bool Post(Thread* from, Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
    void Deliver(std::map<EventKey, Event>::iterator it);
    void DispatchThread(Thread& thread);
    template <typename F>
    void Guarded(F&& call);
    WindowRec* WindowAt(int x, int y) const;
    void RouteMouse(int x, int y, const std::function<void(NativeWindowEvents&, int, int)>& send);
    void PaintInto(WindowRec& rec, RecordingCanvas& canvas, int ox, int oy, int depth);
    WindowInfo Info(const WindowRec& rec) const;
    static std::u16string FoldPath(std::u16string_view path);
    static std::u16string FoldName(std::u16string_view name);
    Bitmap LoadPicture(std::string_view name);
    // The watch: a top-level window created or retitled.
    void NoteChange(const WindowRec& rec);
    struct Watch {
        std::vector<Hwnd> reported;
        bool overflow = false;
    };
    std::map<const Thread*, Watch> watches_;
    bool watchSupported_ = true;
    // The session's pop-up slot lock (Os::LockPopupSlots).
    const Thread* slotsHolder_ = nullptr;
    int slotsDepth_ = 0;
    // SetWindowPos applied to a record, by the calling thread or by the
    // window's own thread when asked asynchronously.
    bool ApplyWindowPos(WindowRec& rec, Hwnd insertAfter, int x, int y, int cx, int cy, std::uint32_t flags);
    // Whether an event waits for a hung thread.
    bool Held(const EventKey& key) const;
    std::map<EventKey, Event>::iterator NextEvent(std::uint64_t until);

    Rect screen_{0, 0, 1920, 1080};
    Rect workArea_{0, 0, 1920, 1040};
    bool workAreaFails_ = false;
    int dpiX_ = 96, dpiY_ = 96;
    std::map<int, Colour> sysColours_;
    std::uint64_t now_ = 0;
    std::int64_t localBaseMs_ = 0;   // local time as ms since 1601, at localBaseAt_
    std::uint64_t localBaseAt_ = 0;
    std::u16string timeSeparator_ = u":";
    std::map<std::u16string, std::u16string> environment_;  // folded name -> value
    std::map<std::u16string, std::string> files_;           // folded path -> bytes
    std::string picturesDir_;
    std::map<std::string, Bitmap> pictureCache_;

    std::vector<std::unique_ptr<Process>> processes_;
    std::vector<std::unique_ptr<Thread>> threads_;

    std::map<Hwnd, std::unique_ptr<WindowRec>> windows_;
    std::vector<Hwnd> zorder_;  // top-level, live, top first; top-most band first
    Hwnd nextHandle_ = 0x00010010;
    std::uint64_t nextSeq_ = 1;
    std::map<EventKey, Event> events_;
    std::uint32_t doEventsCostMs_ = 1;

    Hwnd capture_ = 0;
    Hwnd hover_ = 0;
    int cursorId_ = kIdcArrow;
    int eventErrors_ = 0;
    std::string lastEventError_;

    std::vector<MessageBoxCall> messageBoxes_;
    std::vector<ShellCall> shellCalls_;
    std::vector<WideShellCall> wideShellCalls_;
    std::vector<std::u16string> folders_;  // folded paths
    std::vector<std::u16string> dangerousTypes_;
    std::map<char16_t, std::uint32_t> driveTypes_;
    std::vector<std::u16string> foldersShown_;
    std::map<std::u16string, std::u16string> userSettings_;  // folded key + "\\" + name -> value
    std::vector<std::u16string> fileAccesses_;
    std::vector<std::u16string> clipboard_;
    std::vector<PostedMessage> posted_;
    CallCounts calls_;
};

}  // namespace ql::sim
