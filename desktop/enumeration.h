// Enumeration of the desktop's top-level windows through a sink, and the
// ANSI title and class readers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os.h"

namespace ql {

// The enumeration callback interface. A sink reports failure by throwing
// an AutomationError.
class IEnumWindowsSink {
public:
    virtual ~IEnumWindowsSink() = default;
    // bStop is kFalse on entry; a sink that sets it to kTrue ends the
    // enumeration after this window.
    virtual void EnumWindow(Hwnd hWnd, std::int16_t& bStop) = 0;
    virtual std::int32_t Identifier() = 0;
};

// Per-thread: the sink of the enumeration in progress on the thread.
struct EnumerationState {
    IEnumWindowsSink* activeSink = nullptr;
};

// Reports every top-level window to sink.EnumWindow until it stops. Refused
// silently while another enumeration runs on the same thread. A failure of
// the sink empties the slot and then leaves to the caller.
void EnumerateWindows(Os& os, EnumerationState& state, IEnumWindowsSink& sink);

std::u16string GetWindowTitle(Os& os, Hwnd hWnd);
std::u16string GetWindowClass(Os& os, Hwnd hWnd);

}  // namespace ql
