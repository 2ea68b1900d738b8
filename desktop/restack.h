// What a thread remembers of its last full re-stack, so that a later tick
// can prove that nothing that decides a slot has changed since and skip
// the enumeration; and the shared constants of the stack.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/os.h"

namespace ql {

// At most this many pop-ups stand at once; a new one keeps three older.
constexpr std::int32_t kMostPopupsOnScreen = 4;
// A new pop-up waits hidden while the corner is full, as the oldest close;
// one that has waited this long (milliseconds) shows all the same, so that
// pop-ups that never close cannot hold back every later one.
constexpr std::uint64_t kLongestWaitForASlotMs = 3000;
// The timers of the motion (milliseconds).
constexpr std::uint32_t kSlideInTickMs = 25;
constexpr std::uint32_t kMoveDownTickMs = 25;
constexpr std::uint32_t kReStackTickMs = 100;
// A pop-up's re-stack tick within this time of the thread's last re-stack
// is left out: the thread's pop-ups all compute the same layout, so one
// of them per tick is enough.
constexpr std::uint64_t kSameTickMs = kReStackTickMs * 3 / 4;

struct ReStackSlot {
    Hwnd handle = 0;
    Rect target;  // screen pixels, where the layout put the window
};

struct ReStackState {
    // True while the platform watches the desktop for this thread.
    bool watching = false;
    // True when the last full re-stack completed and nothing since has shown
    // a change; only then may a tick skip the enumeration.
    bool valid = false;
    Rect workArea;                   // pixels, as that re-stack read it
    float twipsPerPixel = 0;         // of the form that ran it
    std::vector<ReStackSlot> slots;  // every tagged window, oldest first
    // Windows this thread has told to close for the limit, so that each is
    // told once.
    std::vector<Hwnd> toldToClose;
    // The last place asked of each window that had not reached it when
    // last looked at, and where it stood then: a hung thread applies
    // asynchronous moves only when it wakes, so asking again each tick would
    // only grow its queue. A window seen anywhere else has moved since (it
    // answered, or someone moved it): it is asked again.
    struct AskedMove {
        Hwnd handle = 0;
        Rect target;  // screen pixels
        Rect from;    // where it stood when asked
    };
    std::vector<AskedMove> asked;
    bool reStacked = false;  // lastReStackMs holds a time
    std::uint64_t lastReStackMs = 0;
    // The pop-up whose tick made that re-stack: when it closes, no other
    // pop-up's tick may wait for it.
    Hwnd lastReStacker = 0;
    // Pop-ups of this thread between their start-up and their unload.
    int livePopups = 0;
    // Pop-ups of this thread from the start of their slide-in (start-up
    // sets the thread's flag) until it ends or they close.
    int risingPopups = 0;
};

// Whether a window whose Top (twips, read back from whole pixels) went from
// topBefore to topNow moved exactly that many pixels down. Compared in
// whole pixels, rounded as placement rounds: differences of twips are
// inexact wherever a pixel is not a whole number of twips (168 dpi, 216).
bool MovedDownByPixels(float topBefore, float topNow, float twipsPerPixel, std::int32_t pixels);

// Reads the desktop's reports and the windows of the last layout: true
// only when the platform watches, nothing of interest was reported, the
// work area and the scale are as they were, and every window of the
// layout still stands where the layout put it. Consumes the reports.
bool NothingChangedSinceReStack(Os& os, ReStackState& state, float twipsPerPixel);

}  // namespace ql
