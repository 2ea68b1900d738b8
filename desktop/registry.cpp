#include "desktop/registry.h"

#include <string>

#include "desktop/enumeration.h"
#include "desktop/numeric.h"
#include "desktop/sort.h"
#include "platform/trace.h"

namespace ql {
namespace {

constexpr std::u16string_view kTagMark = u"Vyr Popup";
constexpr std::size_t kTagPadding = 80;

std::u16string Decimal(std::int64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// Pads with zeros but does not cut: 7 at width 2 gives "07", and a longer number is kept whole.
void AppendPadded(std::u16string& out, unsigned value, std::size_t width) {
    std::u16string digits = Decimal(value);
    if (digits.size() < width) out.append(width - digits.size(), u'0');
    out += digits;
}

// The seconds field: five decimals of the single-precision value, taken
// from its exact binary value. float * 100000 is exact in a double (24 +
// 17 bits), so the rounding below is the only one.
std::u16string LastFiveDigits(float seconds) {
    const double scaled = RoundHalfEven(static_cast<double>(seconds) * 100000.0);
    std::u16string text = Decimal(static_cast<std::int64_t>(scaled < 0 ? -scaled : scaled));
    // At least one integer digit and five decimals: pad to six digits.
    if (text.size() < 6) text.insert(0, 6 - text.size(), u'0');
    // Drops the whole seconds: 45296.789 is held in single precision as 45296.7890625, scales to
    // 4529678906 and yields "78906".
    return text.substr(text.size() - 5);
}

}  // namespace

float SecondsSinceMidnight(const LocalTime& now) {
    // The sum is made in double and narrowed once at the end; from 65536 seconds on, the float
    // moves in steps of 1/128 second.
    const double seconds = now.hour * 3600.0 + now.minute * 60.0 + now.second + now.milliseconds / 1000.0;
    return static_cast<float>(seconds);
}

// Hour, minute and second come from dateTime, but the decimals come from secondsSinceMidnight. The
// mark is followed directly by the year, with no space between.
std::u16string ComposeTitleTag(const LocalTime& dateTime, float secondsSinceMidnight,
                               std::u16string_view timeSeparator) {
    std::u16string tag(kTagPadding, u' ');
    tag += kTagMark;
    AppendPadded(tag, dateTime.year, 4);
    tag += u'-';
    AppendPadded(tag, dateTime.month, 2);
    tag += u'-';
    AppendPadded(tag, dateTime.day, 2);
    tag += u' ';
    AppendPadded(tag, dateTime.hour, 2);
    tag += timeSeparator;
    AppendPadded(tag, dateTime.minute, 2);
    tag += timeSeparator;
    AppendPadded(tag, dateTime.second, 2);
    tag += u'.';
    tag += LastFiveDigits(secondsSinceMidnight);
    return tag;
}

std::u16string ComposeTitleTag(const LocalTime& now, std::u16string_view timeSeparator) {
    return ComposeTitleTag(now, SecondsSinceMidnight(now), timeSeparator);
}

std::u16string TitleTag(Os& os) {
    // Date and time first, the seconds value immediately after.
    const LocalTime dateTime = os.GetLocalTime();
    const float seconds = SecondsSinceMidnight(os.GetLocalTime());
    return ComposeTitleTag(dateTime, seconds, os.TimeSeparator());
}

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads `count` digits at `at` as a number within [low, high].
bool ReadField(std::u16string_view text, std::size_t& at, std::size_t count, unsigned low, unsigned high) {
    if (text.size() < at + count) return false;
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t c = text[at + i];
        if (!IsDigit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - u'0');
    }
    at += count;
    return value >= low && value <= high;
}

bool ReadLiteral(std::u16string_view text, std::size_t& at, std::u16string_view literal) {
    if (text.substr(at, literal.size()) != literal) return false;
    at += literal.size();
    return true;
}

// A locale's time separator holds up to three characters, none a digit;
// both places carry the same one.
bool ReadTimeSeparator(std::u16string_view text, std::size_t& at, std::u16string_view& separator) {
    std::size_t end = at;
    while (end < text.size() && end - at < 3 && !IsDigit(text[end])) ++end;
    if (end == at) return false;
    separator = text.substr(at, end - at);
    at = end;
    return true;
}

}  // namespace

bool IsPopupTitle(std::u16string_view title) {
    // Only the whole form counts: the mark, the clock stamp and nothing
    // else. A window of another program whose title merely begins with the
    // mark is never moved, raised or counted.
    const std::size_t first = title.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) return false;
    const std::size_t last = title.find_last_not_of(u' ');
    const std::u16string_view t = title.substr(first, last - first + 1);
    std::size_t at = 0;
    std::u16string_view separator;
    std::u16string_view second;
    return ReadLiteral(t, at, kTagMark) && ReadField(t, at, 4, 0, 9999) && ReadLiteral(t, at, u"-") &&
           ReadField(t, at, 2, 1, 12) && ReadLiteral(t, at, u"-") && ReadField(t, at, 2, 1, 31) &&
           ReadLiteral(t, at, u" ") && ReadField(t, at, 2, 0, 23) && ReadTimeSeparator(t, at, separator) &&
           ReadField(t, at, 2, 0, 59) && ReadTimeSeparator(t, at, second) && second == separator &&
           ReadField(t, at, 2, 0, 59) && ReadLiteral(t, at, u".") && ReadField(t, at, 5, 0, 99999) &&
           at == t.size();
}

void RecordPopupWindow(Os& os, RegistryState& registry, Hwnd hWnd) {
    std::u16string title;
    Skipping("title", [&] { title = GetWindowTitle(os, hWnd); });
    if (!IsPopupTitle(title)) return;
    Skipping("WindowIndex", [&] { registry.WindowIndex = CheckedAdd32(registry.WindowIndex, 1); });
    Skipping("strWindow slot", [&] {
        if (registry.WindowIndex < 0) throw SubscriptError();
        registry.strWindow.resize(static_cast<std::size_t>(registry.WindowIndex) + 1);
    });
    auto entry = [&]() -> WindowInfo& {
        return registry.strWindow.at(static_cast<std::size_t>(registry.WindowIndex));
    };
    Skipping("Title", [&] { entry().Title = title; });
    Skipping("ClassName", [&] { entry().ClassName = GetWindowClass(os, hWnd); });
    Skipping("Handle", [&] { entry().Handle = Decimal(hWnd); });
    Skipping("Visible", [&] { entry().Visible = Decimal(os.IsWindowVisible(hWnd)); });
}

void UpdateArrayCount(RegistryState& registry, std::u16string_view strArrayName) {
    auto upperBound = [](std::size_t size) -> std::int32_t {
        // The count is an upper bound, not a size: three entries give 2 and none gives -1.
        return size == 0 ? -1 : NarrowToInt32(static_cast<std::int64_t>(size) - 1);
    };
    if (strArrayName == u"strWindow") {
        registry.WindowCount = upperBound(registry.strWindow.size());
    } else if (strArrayName == u"strArray") {
        registry.ArrayCount = upperBound(registry.strArray.size());
    }
}

void BuildPopupOrder(RegistryState& registry) {
    registry.strArray.clear();
    // A count above 32767 raises the overflow error after strArray was emptied; -1 skips the loop
    // and leaves it empty.
    const std::int16_t bound = NarrowToInt16(registry.WindowCount);
    for (std::int32_t i = 0; i <= bound; ++i) {
        const std::size_t index = static_cast<std::size_t>(i);
        // The slot grows first; a stale count then fails at the read.
        registry.strArray.resize(index + 1);
        if (index >= registry.strWindow.size()) throw SubscriptError();
        const WindowInfo& info = registry.strWindow[index];
        std::u16string& key = registry.strArray[index];
        key.reserve(info.Title.size() + 1 + info.Handle.size());
        key = info.Title;
        // NUL is the lowest code unit, so a title sorts before a longer one that starts with it.
        // Equal titles go by handle as text, "10" before "9".
        key += u'\0';
        key += info.Handle;
    }
    SortArray(registry.strArray);
}

Hwnd PopupKeyHandle(std::u16string_view key) {
    const std::size_t nul = key.find(u'\0');
    if (nul == std::u16string_view::npos) throw SubscriptError();
    std::u16string_view part = key.substr(nul + 1);
    const std::size_t next = part.find(u'\0');
    if (next != std::u16string_view::npos) part = part.substr(0, next);
    // An empty part fails in ParseNumber with the type mismatch error.
    return RoundToInt32(ParseNumber(part));
}

}  // namespace ql
