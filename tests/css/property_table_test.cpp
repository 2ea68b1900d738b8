// The property table against the CSS 2.1 property index
// (https://www.w3.org/TR/CSS21/propidx.html): for every descriptor, its
// inheritance and its initial value, seen through the cascade of a small
// document rather than read off the table.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>

#include "htmlview/css/property_table.h"
#include "htmlview/css/style.h"
#include "htmlview/dom.h"
#include "htmlview/parser.h"

namespace ql {
namespace {

std::u16string U(std::string_view s) { return std::u16string(s.begin(), s.end()); }
std::string N(std::u16string_view s) { return std::string(s.begin(), s.end()); }

// One row of the index. initial is the index's own text, null where it
// says "depends on user agent"; other is a value that is not the initial
// one; context is what makes the property show (a border width counts
// only where the border has a style).
struct Css21 {
    const char* name;
    const char* initial;
    bool inherited;
    const char* other;
    const char* context = "";
};

// The longhands we support, as the index gives them. Two initial values
// are spelled as our parser reads them: the border colours' "the value of
// the 'color' property" is currentcolor, and text-align's "a nameless
// value that acts as 'left' if 'direction' is 'ltr'" is left (bodies are
// left to right).
const Css21 kIndex[] = {
    {"display", "inline", false, "block"},
    {"margin-top", "0", false, "7px"},
    {"margin-right", "0", false, "7px"},
    {"margin-bottom", "0", false, "7px"},
    {"margin-left", "0", false, "7px"},
    {"padding-top", "0", false, "7px"},
    {"padding-right", "0", false, "7px"},
    {"padding-bottom", "0", false, "7px"},
    {"padding-left", "0", false, "7px"},
    {"border-top-width", "medium", false, "7px", "border-top-style: solid"},
    {"border-right-width", "medium", false, "7px", "border-right-style: solid"},
    {"border-bottom-width", "medium", false, "7px", "border-bottom-style: solid"},
    {"border-left-width", "medium", false, "7px", "border-left-style: solid"},
    {"border-top-style", "none", false, "solid"},
    {"border-right-style", "none", false, "solid"},
    {"border-bottom-style", "none", false, "solid"},
    {"border-left-style", "none", false, "solid"},
    {"border-top-color", "currentcolor", false, "red", "color: blue"},
    {"border-right-color", "currentcolor", false, "red", "color: blue"},
    {"border-bottom-color", "currentcolor", false, "red", "color: blue"},
    {"border-left-color", "currentcolor", false, "red", "color: blue"},
    {"width", "auto", false, "7px"},
    {"height", "auto", false, "7px"},
    {"min-width", "0", false, "7px"},
    {"min-height", "0", false, "7px"},
    {"max-width", "none", false, "7px"},
    {"max-height", "none", false, "7px"},
    {"color", nullptr, true, "red"},
    {"background-color", "transparent", false, "red"},
    {"font-family", nullptr, true, "serif"},
    {"font-size", "medium", true, "30px"},
    {"font-weight", "normal", true, "bold"},
    {"font-style", "normal", true, "italic"},
    {"line-height", "normal", true, "3"},
    {"text-align", "left", true, "right"},
    {"text-decoration", "none", false, "underline"},
    {"white-space", "normal", true, "pre"},
    {"vertical-align", "baseline", false, "top"},
    {"list-style-type", "disc", true, "square"},
    {"overflow", "visible", false, "hidden"},
    {"text-indent", "0", true, "7px"},
    {"visibility", "visible", true, "hidden"},
    {"border-spacing", "0", true, "7px"},
    {"border-collapse", "separate", true, "collapse"},
};

const Css21* Row(std::u16string_view name) {
    for (const Css21& r : kIndex)
        if (U(r.name) == name) return &r;
    return nullptr;
}

// The styles of a small document, each element under its parent's style,
// by id: the style attributes, and the user-agent sheet when asked for.
class Styles {
public:
    explicit Styles(const std::string& body, bool userAgent = false)
        : doc_(html::ParseDocument(U(body))), resolver_(1.0f) {
        if (userAgent) resolver_.AddSheet(&css::StyleResolver::UserAgentSheet(), css::Origin::UserAgent);
        Walk(*doc_->documentElement(), nullptr);
    }
    const css::ComputedStyle& operator[](const std::string& id) const { return styles_.at(id); }
    const css::ComputedStyle& Root() const { return root_; }

private:
    void Walk(const html::Element& e, const css::ComputedStyle* parent) {
        const css::ComputedStyle s = resolver_.Compute(e, parent, context_);
        if (!parent) root_ = s;
        if (!e.id().empty()) styles_[N(e.id())] = s;
        for (const html::Node* n = e.firstChild(); n; n = n->nextSibling())
            if (const html::Element* child = n->AsElement()) Walk(*child, &s);
    }
    std::shared_ptr<html::Document> doc_;
    css::StyleResolver resolver_;
    css::MatchContext context_;
    css::ComputedStyle root_;
    std::map<std::string, css::ComputedStyle> styles_;
};

bool Same(const css::ComputedStyle& a, const css::ComputedStyle& b) {
    return css::CompareStyles(a, b) == css::StyleChange::None;
}

TEST(PropertyTable, EachPropertyInheritsAndStartsAsTheIndexSays) {
    for (const css::PropertyDescriptor& d : css::PropertyTable()) {
        const std::string name = N(d.name);
        SCOPED_TRACE(name);
        const Css21* row = Row(d.name);
        ASSERT_NE(row, nullptr) << "a property the index does not list";
        EXPECT_EQ(d.inherited, row->inherited);

        const std::string ctx = row->context;
        auto with = [&](const std::string& value) { return "style='" + name + ": " + value + "; " + ctx + "'"; };
        const std::string initial = row->initial ? row->initial : "initial";
        Styles s("<html><body><div id=parent " + with(row->other) + "><div id=none style='" + ctx +
                 "'></div><div id=inherit " + with("inherit") + "></div><div id=initial " + with("initial") +
                 "></div><div id=index " + with(initial) + "></div></div></body></html>");
        // The parent's other value tells inheriting from starting afresh.
        ASSERT_FALSE(Same(s["inherit"], s["initial"])) << "the case cannot tell inherit from initial";
        EXPECT_TRUE(Same(s["none"], row->inherited ? s["inherit"] : s["initial"]))
            << "an element that does not declare it " << (row->inherited ? "inherits it" : "starts at the initial value");
        if (row->initial) {
            EXPECT_TRUE(Same(s["initial"], s["index"])) << "initial is " << row->initial;
        }
    }
}

// What a change of one property asks of the view: a repaint for the
// colours, visibility and the lines under or through the text, boxes laid
// out again for everything else. (The blocks are blocks: an inline
// element's background gives it boxes of its own.)
TEST(PropertyTable, OnlyColoursVisibilityAndLinesRepaintAlone) {
    const std::set<std::string> repaintOnly = {"color", "background-color", "border-top-color",
                                               "border-right-color", "border-bottom-color", "border-left-color",
                                               "visibility", "text-decoration"};
    for (const Css21& row : kIndex) {
        SCOPED_TRACE(row.name);
        const std::string ctx = row.context;
        const std::string name = row.name;
        Styles s("<html><body><div id=parent style='" + name + ": " + row.other + "; " + ctx +
                 "'><div id=inherit style='" + name + ": inherit; " + ctx + "'></div><div id=initial style='" +
                 name + ": initial; " + ctx + "'></div></div></body></html>",
                 true);
        EXPECT_EQ(css::CompareStyles(s["inherit"], s["initial"]),
                  repaintOnly.count(name) ? css::StyleChange::Paint : css::StyleChange::Layout);
    }
}

// The root inherits from nothing: without a declaration every property is
// at its initial value.
TEST(PropertyTable, TheRootStartsAtTheIndexInitialValues) {
    for (const Css21& row : kIndex) {
        // The root's display is block whatever it declares (or none).
        if (!row.initial || std::string_view(row.name) == "display") continue;
        SCOPED_TRACE(row.name);
        const std::string ctx = row.context;
        const Styles bare("<html style='" + ctx + "'></html>");
        const Styles declared("<html style='" + std::string(row.name) + ": " + row.initial + "; " + ctx + "'></html>");
        const Styles other("<html style='" + std::string(row.name) + ": " + row.other + "; " + ctx + "'></html>");
        ASSERT_FALSE(Same(bare.Root(), other.Root())) << "the root does not show " << row.name;
        EXPECT_TRUE(Same(bare.Root(), declared.Root()));
    }
}

// Each descriptor's initial text is a value its own property accepts.
TEST(PropertyTable, EachInitialValueParses) {
    for (const css::PropertyDescriptor& d : css::PropertyTable()) {
        SCOPED_TRACE(N(d.name));
        std::vector<css::Token> tokens = css::Tokenize(d.initial);
        tokens.pop_back();
        std::vector<css::Declaration> out;
        ASSERT_TRUE(css::ParseDeclaration(d.name, tokens, false, out));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].prop, d.id);
    }
}

}  // namespace
}  // namespace ql
