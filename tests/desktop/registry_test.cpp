#include "desktop/registry.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"

namespace ql {
namespace {

LocalTime At(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
             std::uint16_t minute, std::uint16_t second, std::uint16_t ms = 0) {
    return LocalTime{year, month, day, hour, minute, second, ms};
}

const std::u16string kSpaces(80, u' ');

// The length is fixed: 80 spaces, 9 characters of mark, 10 of date, a space, 8 of time, a point
// and 5 decimals make 114. Fixed widths with leading zeros are what let a plain text comparison
// put tags in time order.
TEST(TitleTag, ComposesTheFiveFields) {
    const std::u16string tag = ComposeTitleTag(At(2024, 3, 7, 9, 5, 3, 250), u":");
    EXPECT_EQ(tag.size(), 114u);
    EXPECT_EQ(tag, kSpaces + u"Vyr Popup2024-03-07 09:05:03.25000");
}

TEST(TitleTag, FieldsOfSeveralMoments) {
    struct Case {
        LocalTime time;
        std::u16string separator;
        std::u16string tail;  // everything after the 80 spaces
    };
    // The separator replaces only the colons between hours, minutes and seconds; the point before
    // the decimals and the dashes of the date stay. One millisecond must appear as 00100, with its
    // leading zeros.
    const Case cases[] = {
        {At(2024, 12, 31, 23, 59, 59), u":", u"Vyr Popup2024-12-31 23:59:59.00000"},
        {At(2025, 1, 1, 0, 0, 0), u":", u"Vyr Popup2025-01-01 00:00:00.00000"},
        {At(999, 1, 2, 13, 14, 15, 500), u":", u"Vyr Popup0999-01-02 13:14:15.50000"},
        {At(2024, 6, 1, 10, 0, 0, 500), u".", u"Vyr Popup2024-06-01 10.00.00.50000"},
        // Only the decimals are kept; the whole seconds are not repeated.
        {At(2024, 6, 1, 0, 0, 1, 0), u":", u"Vyr Popup2024-06-01 00:00:01.00000"},
        {At(2024, 6, 1, 0, 0, 0, 1), u":", u"Vyr Popup2024-06-01 00:00:00.00100"},
    };
    for (const Case& c : cases) {
        const std::u16string tag = ComposeTitleTag(c.time, c.separator);
        EXPECT_EQ(tag, kSpaces + c.tail);
    }
}

// Late in the day a float has only 1/128 s resolution: the digits are the
// five decimals of the single-precision value itself.
TEST(TitleTag, SecondsFieldUsesTheSinglePrecisionValue) {
    EXPECT_EQ(SecondsSinceMidnight(At(2024, 1, 1, 23, 59, 59, 990)), 86399.9921875f);
    // Offset 109 is where the last five of the 114 characters begin. The fraction .9921875 rounds
    // to 99219, where the clock's own 990 ms would have given 99000.
    EXPECT_EQ(ComposeTitleTag(At(2024, 1, 1, 23, 59, 59, 990), u":").substr(109), u"99219");
    // 10:00:00.016 is 36000.015625 in single precision, an exact tie at
    // the fifth decimal: the exact value is rounded to even.
    EXPECT_EQ(SecondsSinceMidnight(At(2024, 1, 1, 10, 0, 0, 16)), 36000.015625f);
    EXPECT_EQ(ComposeTitleTag(At(2024, 1, 1, 10, 0, 0, 16), u":").substr(109), u"01562");
    // An explicit seconds reading is used as it stands.
    EXPECT_EQ(ComposeTitleTag(At(2024, 1, 1, 10, 0, 0), 36000.123456f, u":").substr(109), u"12500");
}

// Only the whole tag counts, trimmed of spaces: the mark, then the clock
// stamp with the locale's time separator (the same at both places), and
// nothing after it.
TEST(Recognition, OnlyTheWholeTagFormIsAPopup) {
    struct Case {
        std::u16string title;
        bool popup;
    };
    const std::u16string stamp = u"2024-01-01 10:00:00.00000";
    const Case cases[] = {
        {kSpaces + u"Vyr Popup" + stamp, true},
        {u"Vyr Popup" + stamp, true},
        {u"   Vyr Popup" + stamp + u"   ", true},
        {kSpaces + u"Vyr Popup2024-12-31 23:59:59.99999", true},
        {kSpaces + u"Vyr Popup0999-01-02 13:14:15.50000", true},
        {kSpaces + u"Vyr Popup2024-06-01 10.00.00.50000", true},          // "." as separator
        {kSpaces + u"Vyr Popup2024-06-01 10h00h00.50000", true},          // a letter
        {kSpaces + u"Vyr Popup2024-06-01 10 : 00 : 00.50000", true},      // three characters
        {kSpaces + u"Vyr Popup2024-06-01 10\u00B700\u00B700.50000", true},  // not ASCII
        // A window of another program whose title begins with the mark.
        {u"Vyr Popup", false},
        {u"Vyr Popup plan.txt", false},
        {u"Vyr Popup plan.txt - Notepad", false},
        {u"   Vyr Popup anything at all   ", false},
        {u"Vyr Popup   ", false},
        {u"Vyr Popupx", false},
        // The stamp bent or cut.
        {u"Vyr Popup" + stamp + u"x", false},
        {u"Vyr Popup" + stamp + u" - Notepad", false},
        {u"Vyr Popup" + stamp.substr(0, stamp.size() - 1), false},
        {u"Vyr Popup" + stamp + u"0", false},
        {u"Vyr Popup2024-01-01 10:00-00.00000", false},  // two separators
        {u"Vyr Popup2024-01-01 1000:00.00000", false},
        {u"Vyr Popup2024-01-01 10:00:00,00000", false},
        {u"Vyr Popup2024/01/01 10:00:00.00000", false},
        {u"Vyr Popup2024-01-0110:00:00.00000", false},
        {u"Vyr Popup2024-13-01 10:00:00.00000", false},
        {u"Vyr Popup2024-00-01 10:00:00.00000", false},
        {u"Vyr Popup2024-01-32 10:00:00.00000", false},
        {u"Vyr Popup2024-01-01 24:00:00.00000", false},
        {u"Vyr Popup2024-01-01 10:60:00.00000", false},
        {u"Vyr Popup2024-01-01 10:00:60.00000", false},
        {u"Vyr Popup2024-01-01 10::::00::::00.00000", false},  // separator too long
        {u"Vyr Popup 2024-01-01 10:00:00.00000", false},
        {u"Vyr Popup24-01-01 10:00:00.00000", false},
        {u"\tVyr Popup" + stamp, false},  // only spaces are trimmed
        // The mark itself.
        {u"vyr popup" + stamp, false},
        {u"VYR POPUP" + stamp, false},
        {u"Vyr Popu" + stamp, false},
        {u"Vyr\u00A0Popup" + stamp, false},
        {u"Vyr  Popup" + stamp, false},
        {u"Notepad - Vyr Popup" + stamp, false},
        {u"", false},
        {u"         ", false},
        {u"Vyr", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(IsPopupTitle(c.title), c.popup);
    }
    // Every tag the component writes is recognised, whatever the separator.
    for (const char16_t* separator : {u":", u".", u"h", u" : "})
        EXPECT_TRUE(IsPopupTitle(ComposeTitleTag(At(2027, 1, 5, 4, 19, 36, 250), separator)));
}

// Only the title and the handle matter for the order, so the class name and the visible flag are
// fixed.
WindowInfo Info(std::u16string title, std::u16string handle) {
    return WindowInfo{std::move(title), u"ThunderRT6FormDC", std::move(handle), u"1"};
}

// Builds the key layout that the tests expect in strArray: title, one NUL, handle text. The NUL
// needs the counting constructor, because a literal holding just a NUL would be read as an empty
// string.
std::u16string Key(const std::u16string& title, const std::u16string& handle) {
    return title + std::u16string(1, u'\0') + handle;
}

void Fill(RegistryState& reg, std::vector<WindowInfo> windows) {
    reg.strWindow = std::move(windows);
    // The size is cast before the subtraction, so an empty list gives -1 directly and not by way
    // of an unsigned wrap-around.
    reg.WindowIndex = static_cast<std::int32_t>(reg.strWindow.size()) - 1;
    UpdateArrayCount(reg, u"strWindow");
}

// Walks strArray itself and not ArrayCount, so it also works before that count has been updated.
std::vector<Hwnd> Order(const RegistryState& reg) {
    std::vector<Hwnd> handles;
    for (const std::u16string& key : reg.strArray) handles.push_back(PopupKeyHandle(key));
    return handles;
}

TEST(PopupOrder, TagsWithinOneSecondComeOutOldestFirstFromAnyOrder) {
    const std::u16string early = kSpaces + u"Vyr Popup2024-05-05 10:00:00.50000";
    const std::u16string middle = kSpaces + u"Vyr Popup2024-05-05 10:00:01.00000";
    const std::u16string late = kSpaces + u"Vyr Popup2024-05-05 10:00:01.25000";
    std::vector<WindowInfo> windows{Info(late, u"300"), Info(early, u"100"), Info(middle, u"200")};
    // next_permutation reaches all 3! = 6 arrangements only when it starts from the sorted one,
    // and both calls must use the same comparison.
    std::sort(windows.begin(), windows.end(),
              [](const WindowInfo& a, const WindowInfo& b) { return a.Handle < b.Handle; });
    do {
        // A fresh registry for each arrangement, so that no order left from the previous round can
        // make the check pass.
        RegistryState reg;
        Fill(reg, windows);
        BuildPopupOrder(reg);
        UpdateArrayCount(reg, u"strArray");
        EXPECT_EQ(reg.ArrayCount, 2);
        EXPECT_EQ(Order(reg), (std::vector<Hwnd>{100, 200, 300}));
        EXPECT_EQ(reg.strArray[0], Key(early, u"100"));
    } while (std::next_permutation(windows.begin(), windows.end(),
                                   [](const WindowInfo& a, const WindowInfo& b) { return a.Handle < b.Handle; }));
}

TEST(PopupOrder, DayBoundaryEqualTitlesAndIrregularTitles) {
    // 23:59:59.999 is 86399.999 s, 86400.0 in single precision: "00000".
    const std::u16string lastSecond = kSpaces + u"Vyr Popup2024-02-29 23:59:59.00000";
    const std::u16string nextDay = kSpaces + u"Vyr Popup2024-03-01 00:00:00.00000";
    const std::u16string same = kSpaces + u"Vyr Popup2024-03-01 08:00:00.00000";
    RegistryState reg;
    // The titles decide first and the handle text breaks ties between equal ones. The unpadded
    // title comes last because "V" compares greater than the space that opens the others.
    Fill(reg, {Info(u"Vyr Popup without padding", u"5"), Info(same, u"999"), Info(nextDay, u"7"),
               Info(same, u"1000"), Info(lastSecond, u"-8")});
    BuildPopupOrder(reg);
    // Handle texts compare as text: "1000" before "999"; a title without
    // the 80 spaces sorts after every regular one.
    EXPECT_EQ(Order(reg), (std::vector<Hwnd>{-8, 7, 1000, 999, 5}));
}

TEST(PopupOrder, NoPopupLeavesEverythingEmpty) {
    RegistryState reg;
    // The leftover key shows that an empty window list still clears the order and does not leave
    // the old one standing.
    reg.strArray = {u"stale"};
    UpdateArrayCount(reg, u"strWindow");
    EXPECT_EQ(reg.WindowCount, -1);
    BuildPopupOrder(reg);
    EXPECT_TRUE(reg.strArray.empty());
    UpdateArrayCount(reg, u"strArray");
    EXPECT_EQ(reg.ArrayCount, -1);
}

// The order is built from WindowCount, not from the size of strWindow.
TEST(PopupOrder, WorksFromTheLastComputedCount) {
    RegistryState reg;
    Fill(reg, {Info(u"Vyr Popup b", u"2"), Info(u"Vyr Popup a", u"1"), Info(u"Vyr Popup c", u"3")});
    // As a last index, 1 covers two entries, so "Vyr Popup c" is left out although it is in the
    // list.
    reg.WindowCount = 1;
    BuildPopupOrder(reg);
    EXPECT_EQ(Order(reg), (std::vector<Hwnd>{1, 2}));

    // A stale count beyond the list fails as a subscript out of range.
    reg.WindowCount = 5;
    try {
        // Entries 0 to 2 become keys, then index 3 is missing and raises error 9. The slot for it
        // has already been added by then, which leaves four elements.
        BuildPopupOrder(reg);
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.Number(), 9);
    }
    // The error came before the sort: the keys stand as built, and the slot
    // grown for the missing entry is empty.
    EXPECT_EQ(reg.strArray, (std::vector<std::u16string>{Key(u"Vyr Popup b", u"2"), Key(u"Vyr Popup a", u"1"),
                                                         Key(u"Vyr Popup c", u"3"), u""}));
}

TEST(PopupOrder, CountBeyondSixteenBitsOverflowsBeforeAnyWork) {
    RegistryState reg;
    Fill(reg, {Info(u"Vyr Popup a", u"1")});
    reg.strArray = {u"old"};
    // 32768 and -32769 are the first values outside 16 bits on either side. The old key is set
    // once before the loop, so the first round is the one that proves strArray is emptied even
    // though the call fails.
    for (std::int32_t count : {32768, 100000, -32769}) {
        reg.WindowCount = count;
        try {
            BuildPopupOrder(reg);
            ADD_FAILURE() << "no overflow for " << count;
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.Number(), 6);
        }
        EXPECT_TRUE(reg.strArray.empty());
    }
}

TEST(UpdateArrayCount, SelectsExactlyOneCount) {
    RegistryState reg;
    reg.strWindow.resize(3);
    reg.strArray.resize(5);
    // Values that match neither list size, so an untouched count can be told from a recomputed
    // one.
    reg.WindowCount = 40;
    reg.ArrayCount = 41;

    struct Case {
        std::u16string selector;
        std::int32_t windowCount;
        std::int32_t arrayCount;
    };
    // The cases share one registry and must run in this order. The first four selectors differ in
    // case, are empty or carry a trailing space, and change nothing. "strWindow" then gives 3 - 1
    // = 2, and "strArray" gives 5 - 1 = 4 while the 2 remains.
    const Case cases[] = {
        {u"strwindow", 40, 41}, {u"STRARRAY", 40, 41}, {u"", 40, 41},
        {u"strWindow ", 40, 41}, {u"strWindow", 2, 41}, {u"strArray", 2, 4},
    };
    for (const Case& c : cases) {
        UpdateArrayCount(reg, c.selector);
        EXPECT_EQ(reg.WindowCount, c.windowCount) << std::string(c.selector.begin(), c.selector.end());
        EXPECT_EQ(reg.ArrayCount, c.arrayCount) << std::string(c.selector.begin(), c.selector.end());
    }
    reg.strWindow.clear();
    UpdateArrayCount(reg, u"strWindow");
    EXPECT_EQ(reg.WindowCount, -1);
    EXPECT_EQ(reg.ArrayCount, 4);
    reg.strArray.clear();
    UpdateArrayCount(reg, u"strArray");
    EXPECT_EQ(reg.ArrayCount, -1);
}

TEST(PopupKeyHandle, ReadsPartOneAsARoundedNumber) {
    const std::u16string title = kSpaces + u"Vyr Popup2024-01-01 10:00:00.00000";
    EXPECT_EQ(PopupKeyHandle(Key(title, u"123456")), 123456);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the minimum cannot
    // be spelled as one int literal.
    EXPECT_EQ(PopupKeyHandle(Key(title, u"-2147483648")), -2147483647 - 1);
    // The tie goes to the even neighbour, so 2.5 reads as 2 and not 3.
    EXPECT_EQ(PopupKeyHandle(Key(title, u"2.5")), 2);
    // Only part 1 counts when more NULs follow.
    EXPECT_EQ(PopupKeyHandle(Key(title, u"77") + std::u16string(1, u'\0') + u"junk"), 77);

    struct Failure {
        std::u16string key;
        std::int32_t number;
    };
    // The error number tells which step failed. A title without a NUL has no part 1 and gives 9, a
    // part that is empty or not a number gives 13, and a number beyond 32 bits gives 6. "1e20" is
    // a valid number text, so it fails by range and not as a mismatch.
    const Failure failures[] = {
        {title, 9},
        {Key(title, u""), 13},
        {Key(title, u"abc"), 13},
        {Key(title, u"2147483648"), 6},
        {Key(title, u"1e20"), 6},
    };
    for (const Failure& f : failures) {
        try {
            PopupKeyHandle(f.key);
            ADD_FAILURE() << "accepted key " << (&f - failures);
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.Number(), f.number) << "key " << (&f - failures);
        }
    }
}

}  // namespace
}  // namespace ql
