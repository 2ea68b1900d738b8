#include "desktop/restack.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "desktop/enumeration.h"
#include "desktop/registry.h"
#include "platform/trace.h"

namespace ql {

bool MovedDownByPixels(float topBefore, float topNow, float twipsPerPixel, std::int32_t pixels) {
    if (!(twipsPerPixel > 0)) return false;
    const double before = std::nearbyint(static_cast<double>(topBefore) / twipsPerPixel);
    const double now = std::nearbyint(static_cast<double>(topNow) / twipsPerPixel);
    return now - before == pixels;
}

bool NothingChangedSinceReStack(Os& os, ReStackState& state, float twipsPerPixel) {
    // The reports are consumed whatever the outcome: a full re-stack that
    // follows looks at the desktop after them.
    std::vector<Hwnd> reported;
    const bool complete = os.TakeDesktopChanges(&reported);
    if (!state.watching || !state.valid || !complete) return false;
    for (Hwnd h : reported) {
        // A window of the layout retitled (its order may change), or any
        // window created or retitled with the tag (a new slot).
        const bool known = std::any_of(state.slots.begin(), state.slots.end(),
                                       [&](const ReStackSlot& s) { return s.handle == h; });
        if (known) return false;
        try {
            if (IsPopupTitle(GetWindowTitle(os, h))) return false;
        } catch (const std::exception&) {
            TraceFailure("title");
            return false;
        }
    }
    Rect area{};
    os.SystemParametersInfoWorkArea(&area);
    if (!(area == state.workArea) || twipsPerPixel != state.twipsPerPixel) return false;
    // A window gone, moved or resized by anyone: its read fails or differs.
    for (const ReStackSlot& slot : state.slots) {
        Rect now{};
        if (!os.GetWindowRect(slot.handle, &now) || !(now == slot.target)) return false;
    }
    return true;
}

}  // namespace ql
