/*
 * Simulates a desktop in memory: windows, z-order, timers, posted messages, mouse input, files and
 * a virtual clock, all held by one Desktop. Each simulated thread gets a SimOs and a
 * SimWindowSystem, two thin faces that read and change that shared Desktop; a window is a
 * WindowRec in windows_, driven through a SimWindow. Timers, posted messages and position changes
 * asked of another thread go into the single ordered map events_, from which Deliver takes them
 * and calls the window's handler inside Guarded. Nothing here waits: due events run when a thread
 * calls DoEvents or when RunPending or Advance is called. Destroyed windows keep their records, so
 * code after a handler call can still read a record and test its destroyed flag.
 */
#include "platform/sim/desktop.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/bmp.h"
#include "platform/error.h"

#ifndef QL_PICTURES_DIR
#define QL_PICTURES_DIR "popup/pictures"
#endif

namespace ql::sim {

// The whole state of one window, owned by windows_ under its handle. Destroy only marks the record
// and empties parts of it; the record stays in the map until the Desktop goes, so a WindowRec
// pointer held across a handler call does not dangle.
struct WindowRec {
    // due and seq are two parts of the EventKey under which the timer's one queued event lies.
    // StopTimer rebuilds the key from them, so due may only change together with a requeue under
    // the new time, as Deliver does.
    struct TimerState {
        std::uint32_t interval = 0;
        std::uint64_t seq = 0;
        std::uint64_t due = 0;
    };

    Hwnd handle = 0;
    Thread* thread = nullptr;
    Hwnd parent = 0;
    // Destroying a child does not take its handle out of this list, so readers look each entry up
    // with Find and skip the null results.
    std::vector<Hwnd> children;  // creation order
    // Null for windows made by AddForeignWindow, and for every window once Destroy has run; test
    // it before each call.
    NativeWindowEvents* events = nullptr;
    // Set by the SimWindow's constructor and cleared by its destructor. The Desktop's destructor
    // uses it to reach the window objects that outlive it.
    SimWindow* native = nullptr;
    std::u16string caption;
    std::string ansiTitle;  // caption in the ANSI code page, kept with it
    // Changes both forms together. GetWindowTextLengthA and GetWindowTextA read only ansiTitle, so
    // writing to caption alone would leave them answering with the former title.
    void SetCaption(std::u16string text) {
        caption = std::move(text);
        ansiTitle = Desktop::UnicodeToAnsi(caption);
    }
    std::string className;
    Rect bounds;
    Colour back = 0;
    bool visible = false;
    bool destroyed = false;
    // Kept apart from exStyle, which never carries the top-most bit; GetWindowLongA and Info add
    // the bit when they report. The z-order functions read this flag to tell which band a window
    // belongs to, so it has to be right before the window is inserted.
    bool topmost = false;
    std::int32_t exStyle = 0;
    bool layeredSet = false;
    std::uint8_t alpha = 255;
    Colour colourKey = 0;
    std::uint32_t layeredFlags = 0;
    // Looked at only for a window without a handler: a close message then destroys it, or does
    // nothing when this is false.
    bool closeDestroys = false;
    int iconWidth = 0, iconHeight = 0;
    int classCursor = kIdcArrow;
    bool invalidated = true;
    int activations = 0;
    int alerts = 0;
    bool hasRegion = false;
    Rect region;  // window coordinates, when hasRegion
    std::map<int, TimerState> timers;
};

namespace {

constexpr std::int32_t kWsExAppWindow = 0x00040000;
constexpr std::int32_t kWsVisible = 0x10000000;
constexpr std::int32_t kWsChild = 0x40000000;
constexpr std::int32_t kWsPopup = static_cast<std::int32_t>(0x80000000u);
constexpr int kGwlStyle = -16;
// A cursor handle is this base plus the system cursor's id, so SetCursor gets the id back by
// subtraction: 0x00107F00 minus the base is 0x7F00, which is 32512.
constexpr CursorHandle kCursorBase = 0x00100000;
// How many events one call of RunPending or Advance delivers before it throws. A handler that
// posts a new message for each one it gets would otherwise keep the loop going for good, because
// the clock stands still meanwhile. Advance counts over its whole span, not per moment.
constexpr long kRunawayLimit = 10'000'000;

// Windows-1252, bytes 0x80 to 0x9F; the five undefined ones map to the
// code points of the same value, as the system's table does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Default system colours (the standard scheme), 0x00BBGGRR.
Colour DefaultSysColour(int index) {
    // Used only for indexes that SetSysColor has not overridden. An index missing from the list,
    // such as 25 or a negative one, gives 0, which is black.
    switch (index) {
        case 0: return Rgb(200, 200, 200);   // scroll bar
        case 1: return Rgb(0, 0, 0);         // background
        case 2: return Rgb(153, 180, 209);   // active caption
        case 3: return Rgb(191, 205, 219);   // inactive caption
        case 4: return Rgb(240, 240, 240);   // menu
        case 5: return Rgb(255, 255, 255);   // window
        case 6: return Rgb(100, 100, 100);   // window frame
        case 7: return Rgb(0, 0, 0);         // menu text
        case 8: return Rgb(0, 0, 0);         // window text
        case 9: return Rgb(0, 0, 0);         // caption text
        case 10: return Rgb(180, 180, 180);  // active border
        case 11: return Rgb(244, 247, 252);  // inactive border
        case 12: return Rgb(171, 171, 171);  // app workspace
        case 13: return Rgb(0, 120, 215);    // highlight
        case 14: return Rgb(255, 255, 255);  // highlight text
        case 15: return Rgb(240, 240, 240);  // button face
        case 16: return Rgb(160, 160, 160);  // button shadow
        case 17: return Rgb(109, 109, 109);  // grey text
        case 18: return Rgb(0, 0, 0);        // button text
        case 19: return Rgb(0, 0, 0);        // inactive caption text
        case 20: return Rgb(255, 255, 255);  // button highlight
        case 21: return Rgb(105, 105, 105);  // 3-D dark shadow
        case 22: return Rgb(227, 227, 227);  // 3-D light
        case 23: return Rgb(0, 0, 0);        // info text
        case 24: return Rgb(255, 255, 225);  // info background
        case 26: return Rgb(0, 102, 204);    // hot light
        case 27: return Rgb(185, 209, 234);  // gradient active caption
        case 28: return Rgb(215, 228, 242);  // gradient inactive caption
        case 29: return Rgb(0, 120, 215);    // menu highlight
        case 30: return Rgb(240, 240, 240);  // menu bar
        default: return 0;
    }
}

// The one list of cursor ids that exist here. For an id outside it LoadCursorA answers 0,
// SetClassCursor keeps the pointer the window had, and SetCursor ends with no cursor.
bool IsSystemCursor(int id) {
    switch (id) {
        case 32512: case 32513: case 32514: case 32515: case 32516: case 32640: case 32641:
        case 32642: case 32643: case 32644: case 32645: case 32646: case 32648: case 32649:
        case 32650: case 32651:
            return true;
        default:
            return false;
    }
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before. The leap
    // day then comes last in its year and no month after it has to be shifted.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are moved down first to get the floor:
    // year -1 gives (-1 - 399) / 400 = -1, and yoe becomes 399 instead of a negative number.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 and February month 11; adding -3 to the unsigned m wraps round and still
    // gives m - 3. (153 * month + 2) / 5 is the number of days before that month: for April 155 /
    // 5 = 31, the length of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and the start of
    // 1970. For 1970-01-01 the year is 1969, era 4, yoe 369 and doy 306, so doe is 135080, and 4 *
    // 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The exact inverse of DaysFromCivil, with the same March-based years; the two must keep the same
// constants or a local time that was set would read back as another date.
void CivilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The divisions take out the leap days passed so far, so that 365 divides evenly into years.
    // The last term matters on the final day of an era: 146096 - 100 + 4 - 1 = 145999, which gives
    // year 399, where one more would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Turns the day of the year back into a March-based month. Day 306 gives 1532 / 153 = 10,
    // which the lines below turn into month 1, day 306 - 306 + 1 = 1, and the year goes up by one
    // again.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

constexpr std::int64_t kMsPerDay = 86'400'000;

std::string Hex(Hwnd h) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<unsigned>(h));
    return buffer;
}

// Keeps the platform's contract for text buffers: at most maxCount - 1 bytes, then a NUL, and the
// count without the NUL as the result. "Hello" with maxCount 4 leaves "Hel" and returns 3. A null
// buffer or a maxCount of 0 or less writes nothing and returns 0.
int CopyAnsi(const std::string& text, char* buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    const int n = std::min(static_cast<int>(text.size()), maxCount - 1);
    if (n > 0) std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// The native window of a simulated thread.

class SimWindow final : public NativeWindow {
public:
    // Ties the object and the record to each other. The caller of CreateTopLevel or CreateChild
    // owns this object; the Desktop owns the record.
    SimWindow(Desktop& desktop, WindowRec& rec) : desktop_(&desktop), rec_(&rec) { rec.native = this; }
    // Deleting the object destroys the window, unless the Desktop went first: after Detach the
    // record no longer exists, so rec_ must not be touched. The back pointer is cleared before
    // Destroy so that the record never points at an object half gone.
    ~SimWindow() override {
        if (!desktop_) return;
        rec_->native = nullptr;
        if (!rec_->destroyed) desktop_->Destroy(*rec_);
    }
    void Detach() { desktop_ = nullptr; }

    Hwnd Handle() const override { return Alive() ? rec_->handle : 0; }
    void SetBounds(const Rect& bounds) override {
        if (Alive()) desktop_->SetBounds(*rec_, bounds);
    }
    Rect Bounds() override { return Alive() ? rec_->bounds : Rect{}; }
    // Changes the flag and nothing else: the z-order stays as it is and no activation is counted,
    // unlike SetWindowPos with kSwpShowWindow.
    void Show(bool visible) override {
        if (Alive()) rec_->visible = visible;
    }
    bool IsVisible() override { return Alive() && rec_->visible; }
    void SetCaption(const std::u16string& caption) override {
        if (!Alive()) return;
        rec_->SetCaption(caption);
        // Tells the threads that watch the desktop about the new title. Whoever changes a caption
        // has to make this call too, or a watcher would miss the retitling.
        desktop_->NoteChange(*rec_);
    }
    std::u16string Caption() override { return Alive() ? rec_->caption : std::u16string(); }
    void SetIcon(const Bitmap& icon) override {
        if (!Alive()) return;
        rec_->iconWidth = icon.Empty() ? 0 : icon.width;
        rec_->iconHeight = icon.Empty() ? 0 : icon.height;
    }
    void Invalidate(const Rect*) override {
        if (Alive()) rec_->invalidated = true;
    }
    void StartTimer(int timerId, std::uint32_t intervalMs) override {
        if (!Alive()) return;
        // An interval of 0 must not reach Desktop::StartTimer: each tick would be due again at the
        // same moment, and RunPending or Advance would run into kRunawayLimit.
        if (intervalMs == 0)
            desktop_->StopTimer(*rec_, timerId);  // 0 never fires
        else
            desktop_->StartTimer(*rec_, timerId, intervalMs);
    }
    void StopTimer(int timerId) override {
        if (Alive()) desktop_->StopTimer(*rec_, timerId);
    }
    void SetMouseCapture(bool capture) override {
        if (!Alive()) return;
        // Releasing only takes effect for the window that holds the capture, so a late release
        // from one window does not take it from another that has captured the mouse since.
        if (capture)
            desktop_->capture_ = rec_->handle;
        else if (desktop_->capture_ == rec_->handle)
            desktop_->capture_ = 0;
    }
    void SetClassCursor(int systemCursorId) override {
        if (Alive() && IsSystemCursor(systemCursorId)) rec_->classCursor = systemCursorId;
    }
    void NotifyAlert() override {
        if (Alive()) ++rec_->alerts;
    }

private:
    // Tested before each use of rec_. The order of the two operands matters: once Detach has
    // cleared desktop_, the record is gone and its destroyed flag may not be read.
    bool Alive() const { return desktop_ && !rec_->destroyed; }
    Desktop* desktop_;
    WindowRec* rec_;
};

// ---------------------------------------------------------------------------
// A thread's WindowSystem.

class SimWindowSystem final : public WindowSystem {
public:
    SimWindowSystem(Desktop& desktop, Thread& thread) : desktop_(desktop), thread_(thread) {}

    std::unique_ptr<NativeWindow> CreateTopLevel(NativeWindowEvents* events,
                                                 const TopLevelStyle& style) override {
        // A system colour reference carries the colour's index in its low byte, so one ending in
        // 0x0F reads system colour 15. It is resolved once, here: a later SetSysColor does not
        // repaint existing windows in the new colour.
        const Colour back = IsSystemColour(style.backColour)
                                ? desktop_.SysColor(static_cast<int>(style.backColour & 0xFF))
                                : style.backColour;
        WindowRec& rec = desktop_.Create(thread_, 0, events, "QuenlowForm", back);
        // Without a taskbar button the window is owned by a hidden one (not a
        // tool window: that would change what its placement reads).
        rec.exStyle = style.showInTaskbar ? kWsExAppWindow : 0;
        return std::make_unique<SimWindow>(desktop_, rec);
    }

    std::unique_ptr<NativeWindow> CreateChild(NativeWindow& parent, NativeWindowEvents* events) override {
        // A parent that has been destroyed gives handle 0 and so a null result. Desktop::Create
        // relies on this test, since it uses its own lookup of the parent without checking it.
        if (!desktop_.Find(parent.Handle())) return nullptr;
        WindowRec& rec = desktop_.Create(thread_, parent.Handle(), events, "QuenlowChild", desktop_.SysColor(5));
        return std::make_unique<SimWindow>(desktop_, rec);
    }

    int DpiX() override { return desktop_.DpiX(); }
    int DpiY() override { return desktop_.DpiY(); }
    Colour GetSysColor(int index) override { return desktop_.SysColor(index); }
    TextMeasurer& Measurer() override { return measurer_; }
    Bitmap LoadPicture(std::string_view name) override { return desktop_.LoadPicture(name); }

private:
    Desktop& desktop_;
    Thread& thread_;
    // Measures for layout; painting goes through objects of the same class, so both work from one
    // set of text widths.
    RecordingCanvas measurer_;
};

// ---------------------------------------------------------------------------
// A thread's Os.

class SimOs final : public Os {
public:
    SimOs(Desktop& desktop, Thread& thread) : d_(desktop), thread_(thread) {}

    bool EnumWindows(EnumWindowsProc proc, std::intptr_t lParam) override {
        // The calls_ counters go up on entry, before the arguments are looked at, so calls that
        // fail are counted as well.
        ++d_.calls_.enumWindows;
        // A snapshot: windows made during the walk are not reported, windows
        // destroyed during it still are (their reads then fail).
        const std::vector<Hwnd> snapshot = d_.zorder_;
        for (Hwnd h : snapshot)
            if (proc(h, lParam) == 0) break;
        return true;
    }
    int GetWindowTextLengthA(Hwnd hWnd) override {
        ++d_.calls_.getWindowTextLength;
        WindowRec* rec = d_.Find(hWnd);
        return rec ? static_cast<int>(rec->ansiTitle.size()) : 0;
    }
    int GetWindowTextA(Hwnd hWnd, char* buffer, int maxCount) override {
        ++d_.calls_.getWindowText;
        WindowRec* rec = d_.Find(hWnd);
        if (!rec) {
            CopyAnsi({}, buffer, maxCount);
            return 0;
        }
        return CopyAnsi(rec->ansiTitle, buffer, maxCount);
    }
    int GetClassNameA(Hwnd hWnd, char* buffer, int maxCount) override {
        WindowRec* rec = d_.Find(hWnd);
        if (!rec) {
            CopyAnsi({}, buffer, maxCount);
            return 0;
        }
        return CopyAnsi(rec->className, buffer, maxCount);
    }
    int IsWindowVisible(Hwnd hWnd) override {
        WindowRec* rec = d_.Find(hWnd);
        // Needs the window and all its ancestors to be visible. The style that GetWindowLongA
        // reports shows only the window's own flag, so the two may differ for a child of a hidden
        // window.
        return rec && d_.EffectivelyVisible(*rec) ? 1 : 0;
    }
    bool GetWindowPlacement(Hwnd hWnd, WindowPlacement* placement) override {
        ++d_.calls_.getWindowPlacement;
        WindowRec* rec = d_.Find(hWnd);
        if (!rec || !placement) return false;
        placement->length = sizeof(WindowPlacement);
        placement->flags = 0;
        placement->showCmd = static_cast<std::uint32_t>(kSwShowNormal);
        placement->ptMinPosition = {-1, -1};
        placement->ptMaxPosition = {-1, -1};
        // Top-level windows other than tool windows report workspace
        // coordinates: from the work area's top-left corner.
        const Rect& b = rec->bounds;
        const bool workspace = rec->parent == 0 && (rec->exStyle & kWsExToolWindow) == 0;
        const std::int32_t dx = workspace ? d_.workArea_.left : 0;
        const std::int32_t dy = workspace ? d_.workArea_.top : 0;
        // With a work area that starts at left 60, a window at screen left 100 is reported at 40.
        // A caller that wants screen coordinates has to add the work area's corner back, or use
        // GetWindowRect.
        placement->rcNormalPosition = Rect{b.left - dx, b.top - dy, b.right - dx, b.bottom - dy};
        return true;
    }
    bool SystemParametersInfoWorkArea(Rect* rect) override {
        if (d_.workAreaFails_ || !rect) return false;
        *rect = d_.workArea_;
        return true;
    }
    std::int32_t GetWindowLongA(Hwnd hWnd, int index) override {
        WindowRec* rec = d_.Find(hWnd);
        if (!rec) return 0;
        if (index == kGwlExStyle) return rec->exStyle | (rec->topmost ? kWsExTopmost : 0);
        if (index == kGwlStyle)
            return (rec->visible ? kWsVisible : 0) | (rec->parent ? kWsChild : kWsPopup);
        return 0;
    }
    std::int32_t SetWindowLongA(Hwnd hWnd, int index, std::int32_t value) override {
        WindowRec* rec = d_.Find(hWnd);
        // The extended style is the only value that can be set; any other index changes nothing
        // and answers 0.
        if (!rec || index != kGwlExStyle) return 0;
        const std::int32_t previous = GetWindowLongA(hWnd, index);
        // The top-most bit only changes through SetWindowPos.
        rec->exStyle = value & ~kWsExTopmost;
        // Taking the layered bit away forgets the transparency. Setting the bit again therefore
        // starts opaque, until SetLayeredWindowAttributes is called once more.
        if ((value & kWsExLayered) == 0) {
            rec->layeredSet = false;
            rec->alpha = 255;
            rec->layeredFlags = 0;
            rec->colourKey = 0;
        }
        return previous;
    }
    bool SetLayeredWindowAttributes(Hwnd hWnd, Colour key, std::uint8_t alpha, std::uint32_t flags) override {
        WindowRec* rec = d_.Find(hWnd);
        // The layered bit has to be set through SetWindowLongA first; without it the call fails
        // and changes nothing.
        if (!rec || (rec->exStyle & kWsExLayered) == 0) return false;
        rec->layeredSet = true;
        rec->colourKey = key;
        rec->alpha = alpha;
        rec->layeredFlags = flags;
        return true;
    }
    bool SetWindowPos(Hwnd hWnd, Hwnd insertAfter, int x, int y, int cx, int cy, std::uint32_t flags) override {
        ++d_.calls_.setWindowPos;
        WindowRec* rec = d_.Find(hWnd);
        if (!rec) return false;
        // A window of the calling thread is changed at once. For another thread's window the flag
        // decides: with kSwpAsyncWindowPos the change is queued and true only means that it was
        // accepted, without it the change is applied here and now.
        if (rec->thread != &thread_) {
            if (flags & kSwpAsyncWindowPos) {
                // The window's own thread applies it when it dispatches.
                Desktop::Event ev;
                ev.hwnd = hWnd;
                ev.insertAfter = insertAfter;
                // Rect serves as a carrier of four numbers: right and bottom hold the width and
                // height, not edges. Deliver unpacks them in the same order.
                ev.position = {x, y, cx, cy};
                ev.flags = flags;
                // Kind -1 sorts before messages (0) and timers (1), so at one moment a thread
                // applies its pending positions before it handles anything else.
                d_.events_[{d_.now_, rec->thread->Order(), -1, d_.nextSeq_++}] = ev;
                return true;
            }
            // A direct call into a thread that does not answer is only counted, not acted out as a
            // wait; the change is still carried out.
            if (rec->thread->Hung()) ++d_.calls_.waitsOnHungThread;
        }
        return d_.ApplyWindowPos(*rec, insertAfter, x, y, cx, cy, flags);
    }
    bool SetWindowRgn(Hwnd hWnd, const Rect* part, bool) override {
        WindowRec* rec = d_.Find(hWnd);
        if (!rec) return false;
        // Null shows the window whole again. The former rectangle stays in region, so read region
        // only while hasRegion is set.
        rec->hasRegion = part != nullptr;
        if (part) rec->region = *part;
        return true;
    }
    bool GetWindowRect(Hwnd hWnd, Rect* rect) override {
        ++d_.calls_.getWindowRect;
        WindowRec* rec = d_.Find(hWnd);
        if (!rec || !rect) return false;
        *rect = d_.ScreenBounds(*rec);
        return true;
    }
    bool WatchDesktop(bool on) override {
        if (!on) {
            // Ending the watch drops the changes not yet taken. The answer is false because true
            // promises that changes are being reported.
            d_.watches_.erase(&thread_);
            return false;
        }
        if (!d_.watchSupported_) return false;
        // Turning on a watch that is already on keeps what it has gathered; assigning a fresh
        // entry here would lose changes the thread has not taken yet.
        d_.watches_.try_emplace(&thread_);
        return true;
    }
    bool LockPopupSlots() override {
        // The lock belongs to a thread and nests. After two locks by one thread and one unlock the
        // depth is 1, and another thread is still refused; it gets false at once instead of
        // waiting.
        if (d_.slotsHolder_ && d_.slotsHolder_ != &thread_) return false;
        d_.slotsHolder_ = &thread_;
        ++d_.slotsDepth_;
        return true;
    }
    void UnlockPopupSlots() override {
        // The holder is compared first, so an unlock from a thread that does not hold the slots
        // leaves the depth alone.
        if (d_.slotsHolder_ == &thread_ && --d_.slotsDepth_ == 0) d_.slotsHolder_ = nullptr;
    }
    bool TakeDesktopChanges(std::vector<Hwnd>* windows) override {
        if (windows) windows->clear();
        auto it = d_.watches_.find(&thread_);
        // A thread without a watch gets false and an empty list, the same answer as after an
        // overflow: it has to look at the windows itself.
        if (it == d_.watches_.end()) return false;
        // Read before the entry is reset below, which clears the overflow flag together with the
        // list. A null windows still discards what was reported.
        const bool complete = !it->second.overflow;
        if (windows) *windows = std::move(it->second.reported);
        it->second = {};
        return complete;
    }
    bool MoveWindow(Hwnd hWnd, int x, int y, int width, int height, bool repaint) override {
        ++d_.calls_.moveWindow;
        WindowRec* rec = d_.Find(hWnd);
        if (!rec) return false;
        if (rec->thread != &thread_ && rec->thread->Hung()) ++d_.calls_.waitsOnHungThread;
        // When the size changes, the window's OnSized runs inside this call. It may destroy the
        // window; the write to the record afterwards still hits existing memory.
        d_.SetBounds(*rec, {x, y, x + width, y + height});
        if (repaint) rec->invalidated = true;
        return true;
    }
    bool PostMessageA(Hwnd hWnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override {
        return d_.Post(&thread_, hWnd, msg, wParam, lParam);
    }
    CursorHandle LoadCursorA(int id) override { return IsSystemCursor(id) ? kCursorBase + id : 0; }
    CursorHandle SetCursor(CursorHandle cursor) override {
        const CursorHandle previous = d_.cursorId_ ? kCursorBase + d_.cursorId_ : 0;
        // For handle 0 this gives a meaningless negative id, which is why the next line tests the
        // handle as well as the id.
        const std::intptr_t id = cursor - kCursorBase;
        d_.cursorId_ = cursor != 0 && IsSystemCursor(static_cast<int>(id)) ? static_cast<int>(id) : 0;
        return previous;
    }
    int MessageBox(Hwnd owner, const std::u16string& text, const std::u16string& title,
                   std::uint32_t style) override {
        MessageBoxCall call{thread_.Id(), owner, text, title, style, d_.now_};
        d_.messageBoxes_.push_back(call);
        // The box does not block: the hook stands in for the user's time in front of it, and the
        // answer is always 1. The hook is given the local call, not the stored element, which
        // could move if another box were recorded meanwhile.
        if (d_.onMessageBox) d_.onMessageBox(thread_, call);
        return 1;  // IDOK
    }
    void SetClipboardText(const std::u16string& text) override { d_.clipboard_.push_back(text); }
    std::intptr_t ShellExecuteA(Hwnd owner, const char* operation, const char* file, const char* parameters,
                                const char* directory, int showCmd) override {
        // Keeps a null argument apart from an empty string and copies the text, because the
        // caller's pointers need not last beyond the call.
        auto arg = [](const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; };
        d_.shellCalls_.push_back(
            {thread_.Id(), owner, arg(operation), arg(file), arg(parameters), arg(directory), showCmd, d_.now_});
        // The platform reports success by a value above 32, so this reads as a successful start;
        // nothing is run.
        return 42;
    }
    void Sleep(std::uint32_t milliseconds) override {
        ++d_.calls_.sleep;
        // Only the clock moves. Timers that fall due during the sleep stay queued until the next
        // dispatch, as on a thread that does not pump its messages.
        d_.now_ += milliseconds;
        if (d_.onSleep) d_.onSleep(thread_, milliseconds);
    }
    std::u16string GetEnvironmentVariable(std::u16string_view name, bool* found) override {
        std::optional<std::u16string> value = d_.EnvironmentVariable(name);
        if (found) *found = value.has_value();
        return value ? *value : std::u16string();
    }
    LocalTime GetLocalTime() override { return d_.CurrentLocalTime(); }
    std::u16string TimeSeparator() override { return d_.timeSeparator_; }
    std::u16string AnsiToUnicode(std::string_view bytes) override { return Desktop::AnsiToUnicode(bytes); }
    std::string UnicodeToAnsi(std::u16string_view text) override { return Desktop::UnicodeToAnsi(text); }
    std::u16string ModulePath() override { return thread_.process().ModulePath(); }
    bool ReadFile(const std::u16string& path, std::string* contents) override {
        // Unlike the reads of the link and image policy below, this one leaves no entry in
        // fileAccesses_.
        auto it = d_.files_.find(Desktop::FoldPath(path));
        if (it == d_.files_.end()) return false;
        if (contents) *contents = it->second;
        return true;
    }
    // Link and image policy.
    std::intptr_t ShellExecuteW(Hwnd owner, const char16_t* operation, const char16_t* file,
                                const char16_t* parameters, const char16_t* directory, int showCmd) override {
        auto arg = [](const char16_t* s) { return s ? std::optional<std::u16string>(s) : std::nullopt; };
        d_.wideShellCalls_.push_back(
            {thread_.Id(), owner, arg(operation), arg(file), arg(parameters), arg(directory), showCmd});
        return 42;
    }
    bool OpenFolderAndSelect(const std::u16string& path) override {
        d_.foldersShown_.push_back(path);
        return true;
    }
    std::uint32_t GetDriveTypeW(const std::u16string& root) override {
        // Takes exactly the shape of a drive root, three characters such as "C:\". Everything
        // else, network paths included, answers 0 for unknown.
        if (root.size() != 3 || root[1] != ':' || root[2] != '\\') return 0;
        // Setting bit 0x20 turns an upper case letter into lower case ('C', 0x43, becomes 'c',
        // 0x63), so driveTypes_ is searched by lower case letters. A drive with no entry counts as
        // fixed.
        auto it = d_.driveTypes_.find(static_cast<char16_t>(root[0] | 0x20));
        return it == d_.driveTypes_.end() ? kDriveFixed : it->second;
    }
    std::uint32_t GetFileAttributesW(const std::u16string& path) override {
        // Noted before the lookup, so a probe of a path that does not exist shows up in the list
        // too.
        d_.fileAccesses_.push_back(path);
        // Folded and trimmed just as AddFolder does it, or "C:\Data\" would not match the folder
        // stored as "C:\DATA". The limit of three characters keeps the backslash of a root such as
        // "C:\".
        std::u16string folded = Desktop::FoldPath(path);
        while (folded.size() > 3 && folded.back() == '\\') folded.pop_back();
        if (d_.files_.count(folded)) return 0x20;  // FILE_ATTRIBUTE_ARCHIVE
        for (const auto& folder : d_.folders_)
            if (folder == folded) return kFileAttributeDirectory;
        return kNoFileAttributes;
    }
    bool AssocIsDangerous(const std::u16string& extension) override {
        const std::u16string folded = Desktop::FoldPath(extension);
        for (const auto& type : d_.dangerousTypes_)
            if (Desktop::FoldPath(type) == folded) return true;
        return false;
    }
    bool ReadUserSettingString(const std::u16string& key, const std::u16string& name,
                               std::u16string* value) override {
        // The key must be put together in the same way as in SetUserSettingString: both parts
        // folded, with one backslash between them.
        auto it = d_.userSettings_.find(Desktop::FoldPath(key) + u"\\" + Desktop::FoldPath(name));
        if (it == d_.userSettings_.end()) return false;
        if (value) *value = it->second;
        return true;
    }
    bool ReadFileStart(const std::u16string& path, std::size_t count, std::string* bytes) override {
        d_.fileAccesses_.push_back(path);
        auto it = d_.files_.find(Desktop::FoldPath(path));
        if (it == d_.files_.end()) return false;
        if (bytes) *bytes = it->second.substr(0, count);
        return true;
    }
    bool ReadLocalFile(const std::u16string& path, std::size_t maxBytes, std::string* contents) override {
        d_.fileAccesses_.push_back(path);
        auto it = d_.files_.find(Desktop::FoldPath(path));
        if (it == d_.files_.end() || it->second.size() > maxBytes) return false;
        if (contents) *contents = it->second;
        return true;
    }
    // The simulated disk never stalls: a file is read at once, and its
    // identity is its path as the file system folds it.
    class SimImageFiles : public ImageFiles {
    public:
        explicit SimImageFiles(SimOs& os) : os_(os) {}
        Outcome Read(const std::u16string& path, std::size_t maxBytes, std::uint32_t, std::u16string* identity,
                     std::string* bytes) override {
            *identity = Desktop::FoldPath(path);
            // The identity is entered before the file is read, so each file is tried once per
            // reader. After "C:/a.bmp", a read of "c:\A.BMP" folds to the same "C:\A.BMP", answers
            // kAgain and leaves bytes alone. identity may not be null.
            if (!seen_.insert(*identity).second) return Outcome::kAgain;
            return os_.ReadLocalFile(path, maxBytes, bytes) ? Outcome::kRead : Outcome::kRefused;
        }

    private:
        SimOs& os_;
        std::set<std::u16string> seen_;
    };
    std::unique_ptr<ImageFiles> NewImageFiles() override { return std::make_unique<SimImageFiles>(*this); }
    void DoEvents() override { thread_.DoEvents(); }
    std::uint64_t TickCount() override { return d_.now_; }

private:
    Desktop& d_;
    Thread& thread_;
};

// Does the work for both ways in: SetWindowPos calls it directly, and Deliver calls it for a
// change that was queued for the window's own thread.
bool Desktop::ApplyWindowPos(WindowRec& r, Hwnd insertAfter, int x, int y, int cx, int cy, std::uint32_t flags) {
    Desktop& d = *this;
    WindowRec* rec = &r;
    const Hwnd hWnd = r.handle;
    const bool special = insertAfter == kHwndTop || insertAfter == kHwndBottom ||
                         insertAfter == kHwndTopmost || insertAfter == kHwndNoTopmost;
    // An insertAfter that is neither a special value nor a live window fails before anything has
    // changed, so the call is never half applied.
    if (!(flags & kSwpNoZOrder) && !special && !d.Find(insertAfter)) return false;
    // Only top-level windows take part in zorder_; for a child the order is left alone and the
    // rest of the call still applies. In each case below the window is removed before it is
    // inserted, because the insert functions do not look for an existing entry.
    if (!(flags & kSwpNoZOrder) && rec->parent == 0) {
        switch (insertAfter) {
            case kHwndTopmost:
                rec->topmost = true;
                d.ZRemove(hWnd);
                d.ZInsertTop(*rec);
                break;
            case kHwndNoTopmost:
                // A window that is not top-most keeps its place here; only one that leaves the
                // top-most band is moved, to the front of the ordinary windows.
                if (rec->topmost) {
                    rec->topmost = false;
                    d.ZRemove(hWnd);
                    d.ZInsertTop(*rec);
                }
                break;
            case kHwndTop:
                d.ZRemove(hWnd);
                d.ZInsertTop(*rec);
                break;
            case kHwndBottom:
                d.ZRemove(hWnd);
                d.ZInsertBottom(*rec);
                break;
            default:
                // A window placed after itself stays where it is. Without this test it would be
                // removed first, its own handle would no longer be found, and it would land at the
                // end of its band.
                if (insertAfter != hWnd) {
                    d.ZRemove(hWnd);
                    d.ZInsertAfter(*rec, insertAfter);
                }
                break;
        }
    }
    if (!(flags & kSwpNoMove) || !(flags & kSwpNoSize)) {
        // Starts from the present bounds so that each flag can hold back its half: with kSwpNoSize
        // a window 200 by 80 moved to (10, 10) ends as {10, 10, 210, 90}, whatever cx and cy say.
        Rect b = rec->bounds;
        const int w = (flags & kSwpNoSize) ? b.Width() : cx;
        const int h = (flags & kSwpNoSize) ? b.Height() : cy;
        const int left = (flags & kSwpNoMove) ? b.left : x;
        const int top = (flags & kSwpNoMove) ? b.top : y;
        d.SetBounds(*rec, {left, top, left + w, top + h});
    }
    // SetBounds may have run OnSized, and that handler may have destroyed the window. The flags
    // below would then show and activate a dead record.
    if (rec->destroyed) return true;
    if (flags & kSwpShowWindow) rec->visible = true;
    if (flags & kSwpHideWindow) rec->visible = false;
    if (!(flags & kSwpNoActivate) && rec->visible) ++rec->activations;
    return true;
}

// ---------------------------------------------------------------------------
// Thread

Thread::Thread(Desktop& desktop, Process& process, std::uint32_t id, int order)
    : desktop_(desktop), process_(process), id_(id), order_(order) {
    os_ = std::make_unique<SimOs>(desktop, *this);
    windows_ = std::make_unique<SimWindowSystem>(desktop, *this);
}

Thread::~Thread() = default;

Os& Thread::os() { return *os_; }
WindowSystem& Thread::windows() { return *windows_; }

void Thread::DoEvents() {
    ++desktop_.calls_.doEvents;
    desktop_.DispatchThread(*this);
    // The cost is added after the dispatch, so a timer that falls due through it waits for the
    // next call. With a cost above 0, a loop that pumps until some time has passed comes to an
    // end.
    desktop_.now_ += desktop_.doEventsCostMs_;
}

// ---------------------------------------------------------------------------
// Desktop

bool Desktop::EventKey::operator<(const EventKey& o) const {
    // Events run by time, then by the thread's order, then by kind (-1 position, 0 message, 1
    // timer), then by age. The sequence number keeps keys distinct, as two equal keys would
    // overwrite each other in events_, and the fixed order makes runs repeatable.
    if (time != o.time) return time < o.time;
    if (threadOrder != o.threadOrder) return threadOrder < o.threadOrder;
    if (kind != o.kind) return kind < o.kind;
    return seq < o.seq;
}

Desktop::Desktop() : picturesDir_(QL_PICTURES_DIR) {
    SetEnvironmentVariable(u"SystemDrive", u"C:");
    SetEnvironmentVariable(u"SystemRoot", u"C:\\Windows");
    // The local time starts from a fixed value, not from the host's clock, so text that shows the
    // time comes out the same in every run.
    SetLocalTime({2024, 5, 1, 12, 0, 0, 0});
}

Desktop::~Desktop() {
    // Per-thread objects go while the machine is whole; then whatever window
    // objects remain are cut loose. No handler runs.
    for (auto& thread : threads_) {
        // The list is moved out before its objects are destroyed, so a destructor that reaches
        // back to the thread finds an empty list and not one being taken apart.
        std::vector<std::shared_ptr<void>> attached = std::move(thread->attached_);
        attached.clear();
    }
    // Each SimWindow still held by someone else drops its pointer to this Desktop; its destructor
    // and methods then do nothing to the records about to be freed.
    for (auto& [handle, rec] : windows_)
        if (rec->native) rec->native->Detach();
}

void Desktop::SetScreenSize(int width, int height) {
    // Also resets the work area to the full screen, so a smaller work area has to be set after the
    // screen size.
    screen_ = {0, 0, width, height};
    workArea_ = screen_;
}

void Desktop::SetSysColor(int index, Colour colour) { sysColours_[index] = colour; }

Colour Desktop::SysColor(int index) const {
    auto it = sysColours_.find(index);
    return it != sysColours_.end() ? it->second : DefaultSysColour(index);
}

void Desktop::SetLocalTime(const LocalTime& t) {
    const std::int64_t days = DaysFromCivil(t.year, t.month, t.day);
    localBaseMs_ = days * kMsPerDay + ((t.hour * 60 + t.minute) * 60 + t.second) * 1000LL + t.milliseconds;
    // Pairs the local time with the moment it was set; CurrentLocalTime adds what has passed
    // since. Noon set at tick 5000 reads 12:01 at tick 65000.
    localBaseAt_ = now_;
}

LocalTime Desktop::CurrentLocalTime() const {
    const std::int64_t ms = localBaseMs_ + static_cast<std::int64_t>(now_ - localBaseAt_);
    std::int64_t days = ms / kMsPerDay;
    std::int64_t rest = ms % kMsPerDay;
    // Before 1970 the remainder is negative: -1 ms gives day 0 and rest -1, which becomes day -1
    // and 86,399,999 ms, the last moment of the day before.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, &y, &m, &d);
    LocalTime t;
    t.year = static_cast<std::uint16_t>(y);
    t.month = static_cast<std::uint16_t>(m);
    t.day = static_cast<std::uint16_t>(d);
    t.hour = static_cast<std::uint16_t>(rest / 3'600'000);
    t.minute = static_cast<std::uint16_t>(rest / 60'000 % 60);
    t.second = static_cast<std::uint16_t>(rest / 1000 % 60);
    t.milliseconds = static_cast<std::uint16_t>(rest % 1000);
    return t;
}

// Folds the ASCII letters only; accented letters that differ in case stay different names.
std::u16string Desktop::FoldName(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

// The form in which paths, setting names and file types are stored and compared. Each side of a
// comparison has to pass through it. It does not resolve "..", nor join doubled separators.
std::u16string Desktop::FoldPath(std::u16string_view path) {
    std::u16string out = FoldName(path);
    for (char16_t& c : out)
        if (c == u'/') c = u'\\';
    return out;
}

void Desktop::SetEnvironmentVariable(std::u16string_view name, std::u16string value) {
    environment_[FoldName(name)] = std::move(value);
}

void Desktop::RemoveEnvironmentVariable(std::u16string_view name) { environment_.erase(FoldName(name)); }

std::optional<std::u16string> Desktop::EnvironmentVariable(std::u16string_view name) const {
    auto it = environment_.find(FoldName(name));
    if (it == environment_.end()) return std::nullopt;
    return it->second;
}

void Desktop::AddFile(std::u16string_view path, std::string contents) { files_[FoldPath(path)] = std::move(contents); }

void Desktop::RemoveFile(std::u16string_view path) { files_.erase(FoldPath(path)); }

void Desktop::AddFolder(std::u16string_view path) {
    // "C:/Data/" is stored as "C:\DATA"; GetFileAttributesW trims in the same way.
    std::u16string folded = FoldPath(path);
    while (folded.size() > 3 && folded.back() == '\\') folded.pop_back();
    folders_.push_back(std::move(folded));
}

void Desktop::SetUserSettingString(std::u16string key, std::u16string name, std::u16string value) {
    userSettings_[FoldPath(key) + u"\\" + FoldPath(name)] = std::move(value);
}

void Desktop::SetPicturesDir(std::string dir) {
    picturesDir_ = std::move(dir);
    // The cache is keyed by name alone and also remembers names that were not found, so pictures
    // of the former directory would otherwise go on being served.
    pictureCache_.clear();
}

std::u16string Desktop::AnsiToUnicode(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // char may be signed; without the cast a byte such as 0x80 could be negative and miss the
        // range test. It indexes entry 0 of the table and becomes U+20AC.
        const auto b = static_cast<unsigned char>(ch);
        out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
    }
    return out;
}

std::string Desktop::UnicodeToAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // These two ranges have the same values in the code page and in Unicode. Everything
        // between them goes through the table: U+0081 is in it and maps back to 0x81, U+0080 is
        // not and becomes '?'.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == c) mapped = static_cast<char>(0x80 + k);
        // A surrogate pair is one character: one '?'.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) ++i;
        out.push_back(mapped);
    }
    return out;
}

Process& Desktop::AddProcess(std::u16string modulePath) {
    const auto id = static_cast<std::uint32_t>(1000 + 4 * processes_.size());
    processes_.push_back(std::unique_ptr<Process>(new Process(id, std::move(modulePath))));
    return *processes_.back();
}

Thread& Desktop::AddThread(Process& process) {
    // The position in threads_ is also the thread's rank in every EventKey, by which Held and
    // DispatchThread find a thread's events. It must stay unique and must not change while events
    // are queued.
    const int order = static_cast<int>(threads_.size());
    const auto id = static_cast<std::uint32_t>(2000 + 4 * order);
    threads_.push_back(std::unique_ptr<Thread>(new Thread(*this, process, id, order)));
    return *threads_.back();
}

std::vector<Thread*> Desktop::Threads() const {
    std::vector<Thread*> out;
    for (const auto& t : threads_) out.push_back(t.get());
    return out;
}

// Windows -------------------------------------------------------------------

WindowRec* Desktop::FindAny(Hwnd hwnd) const {
    // Finds destroyed windows too. Inspection and coordinate sums use it; code that acts on a
    // window goes through Find.
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.get();
}

WindowRec* Desktop::Find(Hwnd hwnd) const {
    WindowRec* rec = FindAny(hwnd);
    return rec && !rec->destroyed ? rec : nullptr;
}

WindowRec& Desktop::Create(Thread& thread, Hwnd parent, NativeWindowEvents* events, std::string className,
                           Colour back) {
    auto rec = std::make_unique<WindowRec>();
    rec->handle = nextHandle_;
    // Handles only grow and are never given out again, so the handle of a destroyed window cannot
    // come to name a new one.
    nextHandle_ += 4;
    rec->thread = &thread;
    rec->parent = parent;
    rec->events = events;
    rec->className = std::move(className);
    rec->back = back;
    // The record lives on the heap, so this reference stays good after the owning pointer has
    // moved into the map.
    WindowRec& r = *rec;
    windows_[r.handle] = std::move(rec);
    if (parent) {
        // The parent has to be live, which CreateChild checks before it calls. A child starts with
        // empty bounds at its parent's corner.
        Find(parent)->children.push_back(r.handle);
    } else {
        // The system's default position: a cascade from the work area's corner.
        const int step = static_cast<int>(zorder_.size() % 8) * 26;
        r.bounds = {workArea_.left + step, workArea_.top + step, workArea_.left + step, workArea_.top + step};
        ZInsertTop(r);
        NoteChange(r);
    }
    return r;
}

void Desktop::Destroy(WindowRec& rec) {
    if (rec.destroyed) return;
    // Children go before their parent, each with its own children first. No handler hears of any
    // of this.
    const std::vector<Hwnd> children = rec.children;
    for (Hwnd child : children)
        if (WindowRec* c = Find(child)) Destroy(*c);
    rec.destroyed = true;
    // From here on no event can reach the handler, which may be deleted before the record is.
    rec.events = nullptr;
    rec.timers.clear();
    // Takes out all that is queued for the window, of every kind. A loop that delivers events must
    // therefore look its next one up again after each handler.
    for (auto it = events_.begin(); it != events_.end();)
        it = it->second.hwnd == rec.handle ? events_.erase(it) : std::next(it);
    // Keeps the rule that zorder_ names only live top-level windows; ZInsertTop, ZInsertAfter and
    // TopLevelWindows use the result of Find on its entries without a test.
    if (rec.parent == 0) ZRemove(rec.handle);
    if (capture_ == rec.handle) capture_ = 0;
    if (hover_ == rec.handle) hover_ = 0;
}

void Desktop::DestroyWindow(Hwnd hwnd) {
    if (WindowRec* rec = Find(hwnd)) Destroy(*rec);
}

void Desktop::SetWindowCaption(Hwnd hwnd, std::u16string caption) {
    if (WindowRec* rec = Find(hwnd)) {
        rec->SetCaption(std::move(caption));
        NoteChange(*rec);
    }
}

void Desktop::KillThread(Thread& thread) {
    // Destroy marks records and does not erase them, so windows_ may be walked meanwhile. Children
    // are left to their parents' destruction.
    for (auto& [handle, rec] : windows_)
        if (rec->thread == &thread && rec->parent == 0 && !rec->destroyed) Destroy(*rec);
    watches_.erase(&thread);
}

void Desktop::NoteChange(const WindowRec& rec) {
    if (rec.parent != 0) return;
    for (auto& [thread, watch] : watches_) {
        // A full list drops the change and remembers that it did; TakeDesktopChanges then answers
        // false. Every watching thread is told, the one that made the change included, and a
        // window retitled twice is listed twice.
        if (watch.reported.size() >= kWatchCapacity)
            watch.overflow = true;
        else
            watch.reported.push_back(rec.handle);
    }
}

Hwnd Desktop::AddForeignWindow(Thread& thread, const ForeignWindow& window) {
    WindowRec& rec = Create(thread, 0, nullptr, window.className, SysColor(5));
    rec.SetCaption(window.caption);
    // Create has already reported the window, without a title; a watcher therefore finds its
    // handle twice.
    NoteChange(rec);
    rec.bounds = window.bounds;
    rec.visible = window.visible;
    rec.exStyle = window.exStyle & ~kWsExTopmost;
    rec.closeDestroys = window.closeDestroys;
    // Create put the window among the ordinary ones, before its flag was known, so a top-most one
    // has to be taken out and inserted again.
    if (window.topmost) {
        rec.topmost = true;
        ZRemove(rec.handle);
        ZInsertTop(rec);
    }
    return rec.handle;
}

void Desktop::SetBounds(WindowRec& rec, Rect b) {
    // Negative sizes are taken as 0, and positions and sizes are kept
    // within 16 bits, as the window manager does.
    const auto within = [](std::int64_t v, std::int64_t low, std::int64_t high) {
        return static_cast<std::int32_t>(v < low ? low : v > high ? high : v);
    };
    // Worked out in 64 bits, where right - left cannot overflow, and before left is clamped, so
    // that a position out of range does not change the size: left 40000 and right 40100 become
    // 32767 and 32867, still 100 wide.
    const std::int64_t width = std::max<std::int64_t>(0, std::int64_t{b.right} - b.left);
    const std::int64_t height = std::max<std::int64_t>(0, std::int64_t{b.bottom} - b.top);
    b.left = within(b.left, -32768, 32767);
    b.top = within(b.top, -32768, 32767);
    b.right = b.left + within(width, 0, 32767);
    b.bottom = b.top + within(height, 0, 32767);
    const bool resized = b.Width() != rec.bounds.Width() || b.Height() != rec.bounds.Height();
    rec.bounds = b;
    // Only a change of size is told to the handler, not a move. The new bounds are stored first,
    // so the handler reads them, and nothing touches the record after it has run.
    if (resized && rec.events) {
        NativeWindowEvents* events = rec.events;
        Guarded([&] { events->OnSized(b.Width(), b.Height()); });
    }
}

Rect Desktop::ScreenBounds(const WindowRec& rec) const {
    Rect r = rec.bounds;
    // Adds up the positions of all ancestors: a child at (10, 20) in a window at (100, 50) lies at
    // (110, 70). FindAny also finds destroyed parents, so a dead child still reports its last
    // place.
    for (const WindowRec* p = rec.parent ? FindAny(rec.parent) : nullptr; p; p = p->parent ? FindAny(p->parent) : nullptr) {
        r.left += p->bounds.left;
        r.right += p->bounds.left;
        r.top += p->bounds.top;
        r.bottom += p->bounds.top;
    }
    return r;
}

bool Desktop::EffectivelyVisible(const WindowRec& rec) const {
    for (const WindowRec* w = &rec; w; w = w->parent ? FindAny(w->parent) : nullptr)
        if (!w->visible || w->destroyed) return false;
    return true;
}

void Desktop::ZRemove(Hwnd hwnd) {
    auto it = std::find(zorder_.begin(), zorder_.end(), hwnd);
    if (it != zorder_.end()) zorder_.erase(it);
}

void Desktop::ZInsertTop(WindowRec& rec) {
    if (rec.topmost) {
        zorder_.insert(zorder_.begin(), rec.handle);
        return;
    }
    // Finds the end of the top-most band, which always lies in front: in T1, T2, A, B an ordinary
    // window goes between T2 and A. The window must not be in the list already.
    auto it = std::find_if(zorder_.begin(), zorder_.end(), [&](Hwnd h) { return !Find(h)->topmost; });
    zorder_.insert(it, rec.handle);
}

void Desktop::ZInsertBottom(WindowRec& rec) {
    // Sending a window to the bottom ends its top-most state; otherwise a top-most window would
    // stand behind the ordinary ones and break the order of the bands.
    rec.topmost = false;
    zorder_.push_back(rec.handle);
}

void Desktop::ZInsertAfter(WindowRec& rec, Hwnd after) {
    // Directly below after, but never outside the window's own band.
    auto pos = std::find(zorder_.begin(), zorder_.end(), after);
    if (pos != zorder_.end()) ++pos;
    auto bandBegin = std::find_if(zorder_.begin(), zorder_.end(), [&](Hwnd h) { return !Find(h)->topmost; });
    // In T1, T2, A an ordinary window asked to follow T1 is moved back to just before A, and a
    // top-most one asked to follow A is moved up to the same place.
    if (rec.topmost) {
        if (pos > bandBegin) pos = bandBegin;
    } else if (pos < bandBegin) {
        pos = bandBegin;
    }
    zorder_.insert(pos, rec.handle);
}

// Time ------------------------------------------------------------------------

void Desktop::StartTimer(WindowRec& rec, int id, std::uint32_t interval) {
    // Restarting an id removes its queued event first; the entry below would otherwise overwrite
    // the due time and sequence number needed to find that event.
    StopTimer(rec, id);
    WindowRec::TimerState state;
    state.interval = interval;
    state.seq = nextSeq_++;
    state.due = now_ + interval;
    rec.timers[id] = state;
    Event ev;
    ev.hwnd = rec.handle;
    ev.timerId = id;
    events_[{state.due, rec.thread->Order(), 1, state.seq}] = ev;
}

void Desktop::StopTimer(WindowRec& rec, int id) {
    auto it = rec.timers.find(id);
    if (it == rec.timers.end()) return;
    // The key must match the one StartTimer or Deliver queued in all its parts, kind 1 included.
    events_.erase({it->second.due, rec.thread->Order(), 1, it->second.seq});
    rec.timers.erase(it);
}

bool Desktop::Post(Thread* from, Hwnd hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    ++calls_.postMessage;
    WindowRec* rec = Find(hwnd);
    // Recorded even when the window does not exist; the last field tells the two cases apart. A
    // null sender is noted as thread 0.
    posted_.push_back({from ? from->Id() : 0, hwnd, msg, wParam, lParam, now_, rec != nullptr});
    if (!rec) return false;
    Event ev;
    ev.hwnd = hwnd;
    ev.msg = msg;
    ev.wParam = wParam;
    ev.lParam = lParam;
    // The message is only queued, also when a thread posts to itself; it is handled at the next
    // dispatch, never inside this call.
    events_[{now_, rec->thread->Order(), 0, nextSeq_++}] = ev;
    return true;
}

template <typename F>
void Desktop::Guarded(F&& call) {
    // Nothing a handler throws gets past this point, so the caller can finish its own steps.
    // Errors are counted and only the text of the last one is kept.
    try {
        call();
    } catch (const AutomationError& e) {
        ++eventErrors_;
        lastEventError_ = "automation error " + std::to_string(e.Number());
    } catch (const std::exception& e) {
        ++eventErrors_;
        lastEventError_ = e.what();
    } catch (...) {
        ++eventErrors_;
        lastEventError_ = "unknown exception";
    }
}

void Desktop::Deliver(std::map<EventKey, Event>::iterator it) {
    const EventKey key = it->first;
    const Event ev = it->second;
    // Erased before the handler runs, from copies made above: a handler may call DoEvents, which
    // would otherwise find the same event and deliver it a second time.
    events_.erase(it);
    WindowRec* rec = Find(ev.hwnd);
    if (!rec) return;
    if (key.kind == -1) {
        ApplyWindowPos(*rec, ev.insertAfter, ev.position.left, ev.position.top, ev.position.right, ev.position.bottom,
                       ev.flags);
        return;
    }
    if (key.kind == 1) {
        auto t = rec->timers.find(ev.timerId);
        // The tick counts only if the timer is still the one that queued it; a restarted timer has
        // a new sequence number.
        if (t == rec->timers.end() || t->second.seq != key.seq) return;
        // The next tick; ticks missed while the clock was held come as one.
        std::uint64_t due = t->second.due + t->second.interval;
        // A timer due at 100 every 50 ms, reached with the clock at 320, ticks once and is next
        // due at 370, not at 150.
        if (due <= now_) due = now_ + t->second.interval;
        t->second.due = due;
        // Queued before OnTimer is called, so that a handler which stops or restarts its timer
        // finds this event and removes it. Queued afterwards, a timer stopped by its own handler
        // would come back.
        events_[{due, key.threadOrder, 1, key.seq}] = ev;
        if (NativeWindowEvents* events = rec->events) Guarded([&] { events->OnTimer(ev.timerId); });
        return;
    }
    // Close requests are the only messages acted on; others are taken off the queue without
    // effect. With a handler the window itself decides whether to go.
    if (ev.msg != kWmClose) return;
    if (NativeWindowEvents* events = rec->events)
        Guarded([&] { events->OnCloseRequest(); });
    else if (rec->closeDestroys)
        Destroy(*rec);
}

// The events of a hung thread stay in the queue, in order, and are delivered once it answers
// again.
bool Desktop::Held(const EventKey& key) const {
    for (const auto& thread : threads_)
        if (thread->Order() == key.threadOrder) return thread->Hung();
    return false;
}

std::map<Desktop::EventKey, Desktop::Event>::iterator Desktop::NextEvent(std::uint64_t until) {
    // Searches from the front each time, since the handler just run may have added or removed
    // events. Held events are stepped over, so those of other threads overtake them.
    for (auto it = events_.begin(); it != events_.end() && it->first.time <= until; ++it)
        if (!Held(it->first)) return it;
    return events_.end();
}

void Desktop::DispatchThread(Thread& thread) {
    if (thread.Hung()) return;
    // The round covers what is due now and no more. A message posted by one of these handlers
    // waits for the next call, so a handler that keeps posting to itself cannot trap DoEvents.
    std::vector<EventKey> due;
    for (const auto& [key, ev] : events_) {
        if (key.time > now_) break;
        if (key.threadOrder == thread.Order()) due.push_back(key);
    }
    for (const EventKey& key : due) {
        // An earlier handler of this round may have destroyed the window or stopped the timer, so
        // the key is looked up again.
        auto it = events_.find(key);
        if (it != events_.end()) Deliver(it);
    }
}

void Desktop::RunPending() {
    long n = 0;
    // Unlike DispatchThread, this serves all threads that are not hung and also takes up what the
    // handlers post, until nothing is due.
    for (auto it = NextEvent(now_); it != events_.end(); it = NextEvent(now_)) {
        if (++n > kRunawayLimit) throw std::runtime_error("sim: events keep coming at one moment");
        Deliver(it);
    }
}

void Desktop::Advance(std::uint64_t ms) {
    // Fixed at the start, so handlers that sleep do not lengthen the span. From 0, Advance(100)
    // with a 40 ms timer started at 0 ticks at 40 and 80 and ends at 100.
    const std::uint64_t target = now_ + ms;
    long n = 0;
    for (auto it = NextEvent(target); it != events_.end(); it = NextEvent(target)) {
        if (++n > kRunawayLimit) throw std::runtime_error("sim: events keep coming at one moment");
        // The clock steps to each event's own time, so a handler reads the moment it was due. It
        // never goes back: an event that is late, after a Sleep, runs at the present time.
        if (it->first.time > now_) now_ = it->first.time;
        Deliver(it);
    }
    if (now_ < target) now_ = target;
}

void Desktop::CloseAllWindows() {
    std::vector<Hwnd> handles;
    // Walks the handles from the highest down, so the newest windows are asked first. Windows
    // without a handler are passed over.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (!it->second->destroyed && it->second->parent == 0 && it->second->events) handles.push_back(it->first);
    for (Hwnd h : handles) {
        // Looked up again because closing one window may have destroyed another on the list. The
        // handler is called directly; nothing is added to the posted messages.
        WindowRec* rec = Find(h);
        if (!rec || !rec->events) continue;
        NativeWindowEvents* events = rec->events;
        Guarded([&] { events->OnCloseRequest(); });
    }
}

// Input -----------------------------------------------------------------------

WindowRec* Desktop::WindowAt(int x, int y) const {
    for (Hwnd h : zorder_) {
        WindowRec* rec = Find(h);
        if (!rec || !rec->visible || !rec->bounds.Contains(x, y)) continue;
        // The deepest visible child under the point; a later sibling lies above.
        for (;;) {
            WindowRec* hit = nullptr;
            for (auto c = rec->children.rbegin(); c != rec->children.rend() && !hit; ++c) {
                WindowRec* child = Find(*c);
                if (child && child->visible && ScreenBounds(*child).Contains(x, y)) hit = child;
            }
            if (!hit) return rec;
            // Goes on from the child that was hit, one level deeper each round, until no visible
            // child lies under the point.
            rec = hit;
        }
    }
    return nullptr;
}

void Desktop::RouteMouse(int x, int y, const std::function<void(NativeWindowEvents&, int, int)>& send) {
    // While a window holds the capture it gets the mouse wherever the pointer is, and no other
    // window is considered.
    WindowRec* target = capture_ ? Find(capture_) : WindowAt(x, y);
    if (hover_ && (!target || target->handle != hover_)) {
        WindowRec* old = Find(hover_);
        // Cleared before OnMouseLeave runs, so mouse input sent from within that handler does not
        // make the same window leave twice.
        hover_ = 0;
        if (old && old->events) {
            NativeWindowEvents* events = old->events;
            Guarded([&] { events->OnMouseLeave(); });
        }
    }
    // The leave handler may have destroyed the new target; its record still exists, so the flag
    // can be read.
    if (!target || target->destroyed) return;
    hover_ = target->handle;
    // The window's own pointer first, as WM_SETCURSOR sets it before the
    // mouse message arrives.
    cursorId_ = target->classCursor;
    if (!target->events) return;
    // Taken from the window's corner, so a captured mouse may give negative values: a window at
    // (100, 100) and a pointer at (90, 120) give (-10, 20).
    const Rect s = ScreenBounds(*target);
    NativeWindowEvents* events = target->events;
    Guarded([&] { send(*events, x - s.left, y - s.top); });
}

void Desktop::MouseMove(int x, int y) {
    RouteMouse(x, y, [](NativeWindowEvents& e, int cx, int cy) { e.OnMouseMove(cx, cy); });
}

void Desktop::MouseDown(MouseButton button, int x, int y) {
    RouteMouse(x, y, [button](NativeWindowEvents& e, int cx, int cy) { e.OnMouseDown(button, cx, cy); });
}

void Desktop::MouseUp(MouseButton button, int x, int y) {
    RouteMouse(x, y, [button](NativeWindowEvents& e, int cx, int cy) { e.OnMouseUp(button, cx, cy); });
}

void Desktop::MouseWheel(int delta, int x, int y) {
    RouteMouse(x, y, [delta](NativeWindowEvents& e, int, int) { e.OnMouseWheel(delta); });
}

void Desktop::Click(int x, int y) {
    // The move comes first so that hover and pointer are set as for a real click. Each step finds
    // its target anew: if the press destroys the window, the release goes to what lies beneath.
    MouseMove(x, y);
    MouseDown(MouseButton::Left, x, y);
    MouseUp(MouseButton::Left, x, y);
}

Point Desktop::ClientToScreen(Hwnd hwnd, int x, int y) const {
    WindowRec* rec = FindAny(hwnd);
    if (!rec) return {x, y};
    const Rect s = ScreenBounds(*rec);
    return {s.left + x, s.top + y};
}

void Desktop::ClickWindow(Hwnd hwnd, int x, int y) {
    // The point becomes a screen position and the click goes through the normal search, so another
    // window that covers the spot receives it instead.
    const Point p = ClientToScreen(hwnd, x, y);
    Click(p.x, p.y);
}

void Desktop::MouseMoveWindow(Hwnd hwnd, int x, int y) {
    const Point p = ClientToScreen(hwnd, x, y);
    MouseMove(p.x, p.y);
}

void Desktop::KeyDown(Hwnd hwnd, int virtualKey, std::uint32_t modifiers) {
    // Goes straight to the named window; there is no focus, and a hidden window gets the key too.
    WindowRec* rec = Find(hwnd);
    if (!rec || !rec->events) return;
    NativeWindowEvents* events = rec->events;
    Guarded([&] { events->OnKeyDown(virtualKey, modifiers); });
}

// Painting --------------------------------------------------------------------

void Desktop::PaintInto(WindowRec& rec, RecordingCanvas& canvas, int ox, int oy, int depth) {
    const int w = rec.bounds.Width();
    const int h = rec.bounds.Height();
    canvas.SetOrigin(0, 0);
    canvas.Note("window " + rec.className + " " + std::to_string(ox) + "," + std::to_string(oy) + " " +
                std::to_string(w) + "x" + std::to_string(h));
    canvas.SetOrigin(ox, oy);
    canvas.FillRect({0, 0, w, h}, rec.back);
    // Cleared before the handler paints, so an Invalidate made while painting is still seen
    // afterwards.
    rec.invalidated = false;
    if (rec.events) {
        const int clips = canvas.ClipDepth();
        NativeWindowEvents* events = rec.events;
        Guarded([&] { events->OnPaint(canvas, {0, 0, w, h}); });
        // Clips left behind would also cut off the children painted next. They are recorded as an
        // error of this window and popped.
        if (canvas.ClipDepth() != clips) {
            ++eventErrors_;
            lastEventError_ = "painter left clips pushed in window " + Hex(rec.handle);
            while (canvas.ClipDepth() > clips) canvas.PopClip();
        }
    }
    // Works on a copy, because a paint handler may create a child and so make the parent's list
    // move in memory.
    const std::vector<Hwnd> children = rec.children;
    for (Hwnd c : children) {
        WindowRec* child = Find(c);
        if (!child || !child->visible) continue;
        // Children are painted over their parent in creation order, so a later sibling covers an
        // earlier one, in agreement with the order in which WindowAt searches.
        PaintInto(*child, canvas, ox + child->bounds.left, oy + child->bounds.top, depth + 1);
    }
    canvas.SetOrigin(0, 0);
}

void Desktop::Paint(Hwnd hwnd, RecordingCanvas& canvas) {
    WindowRec* rec = Find(hwnd);
    if (!rec) return;
    // The window is painted as if its corner were at (0, 0); the caller's origin is put back
    // afterwards.
    const int ox = canvas.OriginX(), oy = canvas.OriginY();
    PaintInto(*rec, canvas, 0, 0, 0);
    canvas.SetOrigin(ox, oy);
}

std::string Desktop::PaintText(Hwnd hwnd) {
    RecordingCanvas canvas;
    Paint(hwnd, canvas);
    return canvas.Text();
}

// Pictures --------------------------------------------------------------------

Bitmap Desktop::LoadPicture(std::string_view name) {
    if (name.empty()) return {};
    // Letters, digits, '_' and '-' are all a name may hold; one with a dot or a separator gives an
    // empty picture, so a name cannot lead out of the pictures directory.
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return {};
    const std::string key(name);
    auto cached = pictureCache_.find(key);
    if (cached != pictureCache_.end()) return cached->second;
    namespace fs = std::filesystem;
    // Picture names are case-insensitive, like resource names.
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    fs::path path = fs::path(picturesDir_) / (key + ".bmp");
    std::error_code ec;
    // The exact spelling is tried first, and the directory is searched without regard to case only
    // when that fails. The error code keeps a missing directory from throwing: the search then
    // finds nothing.
    if (!fs::exists(path, ec)) {
        path.clear();
        const std::string wanted = lower(key + ".bmp");
        for (const auto& entry : fs::directory_iterator(picturesDir_, ec))
            if (lower(entry.path().filename().string()) == wanted) path = entry.path();
    }
    Bitmap picture;
    if (!path.empty()) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        picture = ReadBmp(bytes);
    }
    // An empty result is kept as well, so a picture added to the directory later stays unseen
    // until SetPicturesDir clears the cache. Each spelling of a name has its own entry.
    pictureCache_[key] = picture;
    return picture;
}

// Inspection ------------------------------------------------------------------

WindowInfo Desktop::Info(const WindowRec& rec) const {
    // Copies everything by value, so the result does not follow later changes. It also works for a
    // destroyed record, which then shows no timers.
    WindowInfo info;
    info.handle = rec.handle;
    info.parent = rec.parent;
    info.threadId = rec.thread->Id();
    info.processId = rec.thread->process().Id();
    info.caption = rec.caption;
    info.title = rec.ansiTitle;
    info.className = rec.className;
    info.bounds = rec.bounds;
    info.screenBounds = ScreenBounds(rec);
    info.visible = rec.visible;
    info.topmost = rec.topmost;
    info.exStyle = rec.exStyle | (rec.topmost ? kWsExTopmost : 0);
    info.layeredAttributesSet = rec.layeredSet;
    info.alpha = rec.alpha;
    info.colourKey = rec.colourKey;
    info.layeredFlags = rec.layeredFlags;
    info.destroyed = rec.destroyed;
    info.timers = static_cast<int>(rec.timers.size());
    info.iconWidth = rec.iconWidth;
    info.iconHeight = rec.iconHeight;
    info.classCursor = rec.classCursor;
    info.invalidated = rec.invalidated;
    info.activations = rec.activations;
    // What it shows of itself: its bounds, cut to its region.
    info.shownBounds = info.screenBounds;
    // The region counts from the window's own corner. A window at (100, 100), 200 by 80, with
    // region {0, 20, 200, 80} shows {100, 120, 300, 180}.
    if (rec.hasRegion) {
        const Rect& r = rec.region;
        const Rect& b = info.screenBounds;
        info.shownBounds = {std::max(b.left, b.left + r.left), std::max(b.top, b.top + r.top),
                            std::min(b.right, b.left + r.right), std::min(b.bottom, b.top + r.bottom)};
        // A region that lies wholly outside the window would give an edge before its opposite; it
        // becomes an empty rectangle instead.
        if (info.shownBounds.right < info.shownBounds.left) info.shownBounds.right = info.shownBounds.left;
        if (info.shownBounds.bottom < info.shownBounds.top) info.shownBounds.bottom = info.shownBounds.top;
    }
    info.alerts = rec.alerts;
    return info;
}

std::optional<WindowInfo> Desktop::Window(Hwnd hwnd) const {
    // Also answers for a destroyed window, with destroyed set; null means that the handle was
    // never given out.
    WindowRec* rec = FindAny(hwnd);
    if (!rec) return std::nullopt;
    return Info(*rec);
}

bool Desktop::AccessibleInfoOf(Hwnd hwnd, AccessibleInfo* info) const {
    WindowRec* rec = Find(hwnd);
    // Called outside Guarded, so what the handler throws reaches the caller. info must not be null
    // when the window has a handler.
    return rec && rec->events && rec->events->OnAccessibleInfo(*info);
}

std::vector<WindowInfo> Desktop::TopLevelWindows() const {
    std::vector<WindowInfo> out;
    for (Hwnd h : zorder_) out.push_back(Info(*Find(h)));
    return out;
}

std::vector<WindowInfo> Desktop::Children(Hwnd hwnd) const {
    std::vector<WindowInfo> out;
    if (WindowRec* rec = Find(hwnd))
        for (Hwnd c : rec->children)
            if (WindowRec* child = Find(c)) out.push_back(Info(*child));
    return out;
}

std::vector<TimerInfo> Desktop::Timers(Hwnd hwnd) const {
    std::vector<TimerInfo> out;
    if (WindowRec* rec = Find(hwnd))
        for (const auto& [id, state] : rec->timers) out.push_back({id, state.interval, state.due});
    return out;
}

int Desktop::LiveWindowCount() const {
    int n = 0;
    // Destroyed windows remain in windows_, so its size alone would count too many.
    for (const auto& [h, rec] : windows_) n += rec->destroyed ? 0 : 1;
    return n;
}

int Desktop::LiveTimerCount() const {
    int n = 0;
    for (const auto& [h, rec] : windows_) n += rec->destroyed ? 0 : static_cast<int>(rec->timers.size());
    return n;
}

int Desktop::PendingMessageCount() const {
    int n = 0;
    for (const auto& [key, ev] : events_) n += key.kind == 0 ? 1 : 0;
    return n;
}

int Desktop::PendingWindowPosCount(const Thread& thread) const {
    int n = 0;
    // Position changes not yet applied for windows of this thread; for a hung thread they pile up
    // here.
    for (const auto& [key, ev] : events_) n += key.kind == -1 && key.threadOrder == thread.Order() ? 1 : 0;
    return n;
}

}  // namespace ql::sim
