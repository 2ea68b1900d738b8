// The property table: one descriptor per longhand property, holding its
// name, its value parser, its initial value, whether it inherits and how a
// value is stored into a computed style. The declaration parser, the
// cascade and the initial style all look properties up here, so a new
// property is its id, its descriptor and its field in ComputedStyle.
// Inheritance and initial values follow CSS 2.1 section 6.1 and 6.2
// (https://www.w3.org/TR/CSS21/cascade.html#value-stages).
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "htmlview/css/properties.h"
#include "htmlview/css/style.h"
#include "htmlview/css/value_parsers.h"

namespace ql::css {

// What a declared value is resolved against: device pixels per CSS pixel
// and the font sizes that em and rem lengths take, in device pixels.
struct ApplyContext {
    float scale;
    float fontSize;      // this element's
    float rootFontSize;  // the root element's
};

// Border colours that follow the text colour (currentColor, the initial
// value): they are settled after color, whichever order the winners came in.
struct PendingColours {
    std::array<bool, 4> borderCurrent{true, true, true, true};
};

struct PropertyDescriptor {
    using Parse = bool (*)(const std::vector<Token>& tokens, const std::vector<value::Part>& parts, Value* out);
    using Apply = void (*)(ComputedStyle& s, const ComputedStyle& parent, const Value& v, const ApplyContext& c,
                           PendingColours& pending);
    using Copy = void (*)(ComputedStyle& s, const ComputedStyle& from);
    using Same = bool (*)(const ComputedStyle& a, const ComputedStyle& b);
    // Where the computed value lives in a ComputedStyle.
    struct Storage {
        Copy copy;  // copies the computed value, for inherit
        Same same;  // whether two styles have the same computed value
    };

    Prop id;
    std::u16string_view name;     // lower case
    std::u16string_view initial;  // the initial value, as a declaration would write it
    bool inherited;
    Parse parse;  // false for an invalid value
    Apply apply;  // stores a parsed value (never inherit or initial)
    Storage stored;
    // What a change of the value asks of the view: boxes built and laid
    // out again, or only a repaint.
    StyleChange change = StyleChange::Layout;
};

// The table, in Prop's order (a property's descriptor is at its id).
extern const PropertyDescriptor kPropertyTable[kPropCount];
inline const PropertyDescriptor& Describe(Prop p) { return kPropertyTable[static_cast<int>(p)]; }
std::span<const PropertyDescriptor> PropertyTable();
// By lower-case name; null for a name that is no longhand of ours.
const PropertyDescriptor* FindProperty(std::u16string_view lowerName);
// The most a difference between a's and b's properties asks of the view.
StyleChange CompareProperties(const ComputedStyle& a, const ComputedStyle& b);
// Copies every inherited property of from into s (CSS 2.1 section 6.2).
void CopyInherited(ComputedStyle& s, const ComputedStyle& from);
// The descriptor's initial value, parsed by its own parser.
const Value& InitialValue(Prop p);

// An absolute length in device pixels (CSS 2.1 section 4.3.2); percentages
// are kept, auto and none become their kinds.
Length ToLength(const Value& v, const ApplyContext& c);
// Device pixels per unit of an absolute unit, at one CSS pixel a pixel.
float UnitFactor(Unit u);
float ClampPx(float v);

}  // namespace ql::css
