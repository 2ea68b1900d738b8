#include "desktop/sort.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ql {
namespace {

std::vector<int> Sorted(std::vector<int> v, bool descending) {
    if (descending) {
        std::sort(v.begin(), v.end(), std::greater<>());
    } else {
        std::sort(v.begin(), v.end());
    }
    return v;
}

TEST(SortArray, SortsEveryShapeInBothDirections) {
    struct Shape {
        const char* name;
        std::vector<int> values;
    };
    const Shape shapes[] = {
        {"single", {7}},
        {"two in order", {1, 2}},
        {"two reversed", {2, 1}},
        {"sorted", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"reversed", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"all equal", {4, 4, 4, 4, 4, 4, 4}},
        {"organ pipe", {1, 3, 5, 7, 9, 8, 6, 4, 2}},
        {"pivot smallest", {5, 6, 7, 8, 1}},
        {"pivot largest", {5, 1, 7, 2, 9}},
        {"negatives", {0, -3, 2, -1, -32768, 32767}},
    };
    for (const Shape& shape : shapes) {
        for (bool descending : {false, true}) {
            SCOPED_TRACE(testing::Message() << shape.name << (descending ? " descending" : " ascending"));
            std::vector<int> v = shape.values;
            SortArray(v, std::nullopt, descending ? kTrue : kFalse);
            EXPECT_EQ(v, Sorted(shape.values, descending));
        }
    }
}

TEST(SortArray, EmptyArrayIsLeftAlone) {
    std::vector<std::u16string> empty;
    SortArray(empty);
    EXPECT_TRUE(empty.empty());
    std::vector<int> none;
    SortArray(none, std::nullopt, kTrue);
    EXPECT_TRUE(none.empty());
}

// Any non-zero Boolean asks for descending order, as an automation Boolean.
TEST(SortArray, AnyNonZeroFlagMeansDescending) {
    std::vector<int> v{2, 9, 4};
    SortArray(v, std::nullopt, 1);
    EXPECT_EQ(v, (std::vector<int>{9, 4, 2}));
}

TEST(SortArray, RandomArraysMatchStdSort) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 200)(random);
        // Narrow value ranges give many duplicates, wide ones almost none.
        const int spread = round % 3 == 0 ? 4 : 100000;
        std::vector<int> v(size);
        for (int& x : v) x = std::uniform_int_distribution<int>(-spread, spread)(random);
        const bool descending = round % 2 == 1;
        std::vector<int> expected = Sorted(v, descending);
        SortArray(v, std::nullopt, descending ? kTrue : kFalse);
        ASSERT_EQ(v, expected) << "round " << round;
    }
}

TEST(SortArray, RandomStringsGoByCodeUnits) {
    std::mt19937 random(7);
    // Code units above 0x7F and 0xD7FF check that the comparison is
    // unsigned, by value, with no locale.
    const char16_t alphabet[] = {u'a', u'B', u' ', u'\0', u'\u00E9', u'\uFF21', static_cast<char16_t>(0xD83D), u'0'};
    for (int round = 0; round < 100; ++round) {
        std::vector<std::u16string> v(std::uniform_int_distribution<int>(0, 60)(random));
        for (std::u16string& s : v) {
            const int length = std::uniform_int_distribution<int>(0, 5)(random);
            for (int k = 0; k < length; ++k) s += alphabet[random() % std::size(alphabet)];
        }
        std::vector<std::u16string> expected = v;
        std::sort(expected.begin(), expected.end());
        SortArray(v);
        ASSERT_EQ(v, expected) << "round " << round;
    }
}

TEST(SortArray, ShorterStringSortsBeforeItsExtension) {
    std::vector<std::u16string> v{u"abc", u"ab", u"abcd", u"a", u""};
    SortArray(v);
    EXPECT_EQ(v, (std::vector<std::u16string>{u"", u"a", u"ab", u"abc", u"abcd"}));
}

TEST(SortArray, LastIndexSortsOnlyTheLeadingRange) {
    std::vector<int> v{5, 3, 9, 1, 0, -1};
    SortArray(v, 3.0);
    EXPECT_EQ(v, (std::vector<int>{1, 3, 5, 9, 0, -1}));

    std::vector<int> w{5, 3, 9, 1, 0, -1};
    SortArray(w, 2.0, kTrue);
    EXPECT_EQ(w, (std::vector<int>{9, 5, 3, 1, 0, -1}));
}

// A last index is rounded like every narrowed value: 2.5 goes to 2.
TEST(SortArray, LastIndexIsRoundedToEven) {
    std::vector<int> v{4, 3, 2, 1};
    SortArray(v, 2.5);
    EXPECT_EQ(v, (std::vector<int>{2, 3, 4, 1}));
}

TEST(SortArray, OutOfRangeLastIndexStopsQuietly) {
    const std::vector<int> original{3, 1, 2};
    for (double last : {3.0, 100.0, 1e12, std::nan("")}) {
        SCOPED_TRACE(last);
        std::vector<int> v = original;
        SortArray(v, last);
        EXPECT_EQ(v, original);
    }
    // A last index below the lower bound leaves an empty range.
    for (double last : {-1.0, -1000.0}) {
        std::vector<int> v = original;
        SortArray(v, last);
        EXPECT_EQ(v, original);
    }
}

// Values that cannot be compared (NaN fails every comparison) end the sort
// without a crash and without losing or duplicating an element.
TEST(SortArray, IncomparableValuesEndQuietlyKeepingTheElements) {
    std::vector<double> v{3.0, 1.0, 2.0, std::nan("")};
    SortArray(v);
    ASSERT_EQ(v.size(), 4u);
    std::vector<double> finite;
    int nans = 0;
    for (double x : v) {
        if (std::isnan(x)) {
            ++nans;
        } else {
            finite.push_back(x);
        }
    }
    std::sort(finite.begin(), finite.end());
    EXPECT_EQ(nans, 1);
    EXPECT_EQ(finite, (std::vector<double>{1.0, 2.0, 3.0}));
}

// A comparison that throws stops the sort and nothing leaves it.
TEST(SortArray, ThrowingComparisonStopsQuietly) {
    struct Fussy {
        int value;
        bool operator<=(const Fussy& other) const {
            if (value == 13 || other.value == 13) throw 13;
            return value <= other.value;
        }
        bool operator>=(const Fussy& other) const { return other <= *this; }
    };
    std::vector<Fussy> v{{5}, {13}, {2}, {8}};
    SortArray(v);
    std::vector<int> values;
    for (const Fussy& f : v) values.push_back(f.value);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<int>{2, 5, 8, 13}));
}

// A value that counts its comparisons and fails at a chosen one, so the
// sort can be stopped right after a given partition and the array seen as
// that partition left it.
struct Counted {
    int value;
    static inline int comparisons = 0;
    static inline int failAfter = 0;
    static void Tick() {
        if (++comparisons > failAfter) throw 0;
    }
    bool operator<=(const Counted& other) const {
        Tick();
        return value <= other.value;
    }
    bool operator>=(const Counted& other) const {
        Tick();
        return value >= other.value;
    }
};

// Traced by hand on {5, 2, 8, 1, 9, 3}, pivot 3 (the last element): the
// first partition takes seven comparisons, exchanges twice, then the
// rotation puts the pivot at its place; the eighth comparison belongs to
// the next range and fails there, so the array stays as the partition left
// it.
TEST(SortArray, FirstPartitionLeavesTheTracedOrderWhenTheNextComparisonFails) {
    struct Case {
        std::int16_t descending;
        std::vector<int> afterFirstPartition;
    };
    const Case cases[] = {
        // i stops at 5, j at 1: {1,2,8,5,9,3}; i at 8, j at 2: {1,8,2,5,9,3};
        // rotation (j=1, i=2): {1,2,3,5,9,8}.
        {kFalse, {1, 2, 3, 5, 9, 8}},
        // i at 2, j at 9: {5,9,8,1,2,3}; i at 1, j at 8: {5,9,1,8,2,3};
        // rotation (j=2, i=3): {5,9,8,3,2,1}.
        {kTrue, {5, 9, 8, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descending ? "descending" : "ascending");
        std::vector<Counted> v{{5}, {2}, {8}, {1}, {9}, {3}};
        Counted::comparisons = 0;
        Counted::failAfter = 7;
        SortArray(v, std::nullopt, c.descending);
        EXPECT_EQ(Counted::comparisons, 8);
        std::vector<int> values;
        for (const Counted& x : v) values.push_back(x.value);
        EXPECT_EQ(values, c.afterFirstPartition);

        // Without the failure the same input sorts completely.
        std::vector<Counted> w{{5}, {2}, {8}, {1}, {9}, {3}};
        Counted::failAfter = 1 << 30;
        SortArray(w, std::nullopt, c.descending);
        values.clear();
        for (const Counted& x : w) values.push_back(x.value);
        EXPECT_EQ(values, Sorted({5, 2, 8, 1, 9, 3}, c.descending != kFalse));
    }
}

// Keys as long as the registry's (stored on the heap, not inline): the
// moves of the rotation, also where the pivot stays at the end, must
// neither lose nor duplicate a key.
TEST(SortArray, LongKeysSortCompletely) {
    std::mt19937 random(99);
    const std::u16string prefix = std::u16string(80, u' ') + u"Vyr Popup2024-06-01 10:00:0";
    for (int round = 0; round < 50; ++round) {
        std::vector<std::u16string> v(std::uniform_int_distribution<int>(1, 40)(random));
        for (std::u16string& s : v) {
            s = prefix + static_cast<char16_t>(u'0' + random() % 3) + u"." +
                static_cast<char16_t>(u'0' + random() % 4) + u"0000" + std::u16string(1, u'\0') +
                static_cast<char16_t>(u'1' + random() % 9);
        }
        std::vector<std::u16string> expected = v;
        std::sort(expected.begin(), expected.end());
        const bool descending = round % 2 == 1;
        if (descending) std::reverse(expected.begin(), expected.end());
        SortArray(v, std::nullopt, descending ? kTrue : kFalse);
        ASSERT_EQ(v, expected) << "round " << round;
    }
}

// Large adversarial inputs stay within the 32 waiting slots: the shorter
// part is always sorted first.
TEST(SortArray, DeepInputsStillSortCompletely) {
    std::vector<int> sawtooth(5000);
    for (std::size_t k = 0; k < sawtooth.size(); ++k) sawtooth[k] = static_cast<int>(k % 17) * 1000 - static_cast<int>(k);
    std::vector<int> sorted(4000);
    for (std::size_t k = 0; k < sorted.size(); ++k) sorted[k] = static_cast<int>(k);
    std::vector<int> reversed(sorted.rbegin(), sorted.rend());
    for (std::vector<int>* input : {&sawtooth, &sorted, &reversed}) {
        std::vector<int> expected = Sorted(*input, false);
        SortArray(*input);
        EXPECT_EQ(*input, expected);
    }
}

}  // namespace
}  // namespace ql
