// The registry of tagged pop-ups: the title tag, its recognition rule, the
// per-thread lists of recognised windows and their order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"

namespace ql {

struct WindowInfo {
    std::u16string Title;
    std::u16string ClassName;
    std::u16string Handle;   // signed decimal text of the 32-bit handle
    std::u16string Visible;  // decimal text of the visibility flag
};

// Per-thread lists and counts. An empty vector is an array without storage.
struct RegistryState {
    std::vector<WindowInfo> strWindow;
    std::int32_t WindowIndex = -1;
    std::int32_t WindowCount = -1;
    std::vector<std::u16string> strArray;  // PopupKey: Title, NUL, Handle
    std::int32_t ArrayCount = -1;
};

// "Vyr Popup" tag composed from the given clock reading.
std::u16string ComposeTitleTag(const LocalTime& now, std::u16string_view timeSeparator);
// The same from two readings: the date and time, and the seconds since
// midnight read just after them.
std::u16string ComposeTitleTag(const LocalTime& dateTime, float secondsSinceMidnight,
                               std::u16string_view timeSeparator);
// The clock's seconds since local midnight, milliseconds included, in
// single precision.
float SecondsSinceMidnight(const LocalTime& now);
// The tag for this moment, from the platform's clock and locale.
std::u16string TitleTag(Os& os);
bool IsPopupTitle(std::u16string_view title);

// The sink's EnumWindow body: records hWnd when its title carries the tag.
// Never throws.
void RecordPopupWindow(Os& os, RegistryState& registry, Hwnd hWnd);
void UpdateArrayCount(RegistryState& registry, std::u16string_view strArrayName);
// Rebuilds strArray from strWindow up to WindowCount and sorts it.
void BuildPopupOrder(RegistryState& registry);
// The window handle of a PopupKey: part 1 after the NUL read as a number
// and rounded (errors 9, 13 or 6 when it is missing, not a number or too big).
Hwnd PopupKeyHandle(std::u16string_view key);

}  // namespace ql
