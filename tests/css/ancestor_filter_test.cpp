// The ancestor filter and the memo of combinator walks change how much
// matching costs, never what matches: checked against the plain matcher on
// trees where their shortcuts matter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlview/css/style.h"
#include "htmlview/dom.h"
#include "htmlview/parser.h"

namespace ql {
namespace {

std::u16string U(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::vector<const html::Element*> Elements(const html::Document& doc) {
    std::vector<const html::Element*> out;
    for (const html::Node* n = doc.firstChild(); n; n = n->NextInTree(&doc))
        if (const html::Element* e = n->AsElement()) out.push_back(e);
    return out;
}

std::uint32_t Depth(const html::Element& e) {
    std::uint32_t d = 0;
    for (const html::Element* a = e.parentElement(); a; a = a->parentElement()) ++d;
    return d;
}

// Lists nested in both kinds, runs of siblings, classes and ids in mixed
// case, and an svg subtree whose tag names keep their case.
std::string Tree() {
    std::string html = "<div id=Top class='a B'><h1>t</h1>";
    for (int i = 0; i < 12; ++i) html += i % 3 ? "<ul class=x><li>" : "<ol><li class='y Z'>";
    html += "<p>1</p><h2>2</h2><p>3</p><p class=a>4</p><span>5</span><b>6</b><p>7</p>";
    for (int i = 0; i < 12; ++i) html += "</li>" + std::string(i % 3 ? "</ul>" : "</ol>");
    html += "<svg><foreignObject><p id=inSvg>f</p></foreignObject><g class=a><rect/></g></svg>";
    for (int i = 0; i < 30; ++i) html += i % 5 ? "<p>s</p>" : "<h3>h</h3><div><span>s</span></div>";
    // Branches deeper than the memo's stride, alike but for one class, so
    // that what was learnt about one must not be taken for the other.
    for (const char* top : {"<section class=k>", "<section>", "<section class=k>"}) {
        html += top;
        for (int i = 0; i < 20; ++i) html += "<div><em>e</em>";
        html += "<p>deep</p>";
        for (int i = 0; i < 20; ++i) html += "</div>";
        html += "</section>";
    }
    return html + "</div>";
}

constexpr const char* kSelectors[] = {
    "ol ul", "ul ol ul", "ol ol ul", "ul ul ul li", "ol > li > ul > li p", "#Top p", "#top p", ".B p",
    ".b p", ".a .x li", ".Z ul p", ".y ol p", "div ul li h2 + p", "h1 ~ ol p", "h2 ~ p", "h2 + p ~ p",
    "ul > li > p ~ span ~ b", "h3 ~ p", "h3 + div span", "div > h3 ~ div > span", "svg p", "foreignobject p",
    "foreignObject p", ".a rect", "g rect", "G rect", "li:first-child p", "ul li:last-child > *",
    "div div div div div p", "div ol ul ul ol ul ul p", "ol li ol li ol li ol li p", "p ~ p ~ p ~ p", ".k p", ".k div div em", "* p", "body *",
};

TEST(AncestorFilter, MatchesWithTheMemoAgreeWithThePlainMatcher) {
    auto doc = html::ParseDocument(U(Tree()));
    const std::vector<const html::Element*> all = Elements(*doc);
    css::MatchContext ctx;
    for (const char* text : kSelectors) {
        std::vector<css::Selector> list;
        ASSERT_TRUE(css::ParseSelectorList(U(text), &list)) << text;
        const css::Selector& sel = list[0];
        // In document order (the memo's best case), then backwards (every
        // walk starts where the last one cannot help), each with one memo.
        for (bool backwards : {false, true}) {
            css::MatchMemo memo;
            int matches = 0;
            for (std::size_t i = 0; i < all.size(); ++i) {
                const html::Element& e = *all[backwards ? all.size() - 1 - i : i];
                const bool expected = css::Matches(sel, e, ctx);
                EXPECT_EQ(css::Matches(sel, e, Depth(e), ctx, memo), expected)
                    << text << " on <" << std::string(e.localName().begin(), e.localName().end()) << "> "
                    << (backwards ? "backwards" : "forwards");
                matches += expected;
            }
            // A selector that matches nothing here would check nothing.
            const std::string t = text;
            if (t != "#top p" && t != ".b p" && t != "div div div div div p") {
                EXPECT_GT(matches, 0) << text;
            }
        }
    }
}

// The resolver's styles, element by element, against the plain matcher's
// verdict on rules that colour an element only through its ancestors.
struct Case {
    const char* rule;  // sets color: red
    const char* html;  // #t is red exactly when expected
    bool red;
};

TEST(AncestorFilter, StylesFollowAncestorsWhateverOrderTheyAreComputedIn) {
    const Case cases[] = {
        {".Box p", "<div class='x Box'><section><p id=t>", true},
        {".box p", "<div class='x Box'><section><p id=t>", false},
        {"#Main li", "<div id=Main><ul><li id=t>", true},
        {"#main li", "<div id=Main><ul><li id=t>", false},
        {"ol ul li", "<ol><li><ul><li id=t>", true},
        {"ol ul li", "<ul><li><ul><li id=t>", false},
        {"div > p > b", "<div><p><b id=t>", true},
        {"div > p > b", "<div><span><p><b id=t>", false},
        {"h1 ~ div p", "<h1>x</h1><div><p id=t>", true},
        {"h1 + div p", "<h1>x</h1><i></i><div><p id=t>", false},
    };
    for (const Case& c : cases) {
        auto doc = html::ParseDocument(U(c.html));
        css::StyleSheet sheet = css::ParseStyleSheet(U(std::string(c.rule) + " { color: red }"));
        const std::vector<const html::Element*> all = Elements(*doc);
        const html::Element* target = nullptr;
        for (const html::Element* e : all)
            if (e->id() == u"t") target = e;
        ASSERT_NE(target, nullptr) << c.html;
        // Styled in document order, then the target alone after a jump
        // elsewhere, then after its ancestors changed.
        css::StyleResolver resolver(1.0f);
        resolver.AddSheet(&sheet, css::Origin::Author);
        css::MatchContext ctx;
        std::vector<css::ComputedStyle> styles;
        css::ComputedStyle targetStyle;
        for (const html::Element* e : all) {
            css::ComputedStyle s = resolver.Compute(*e, nullptr, ctx);
            if (e == target) targetStyle = s;
        }
        EXPECT_EQ(targetStyle.colour == 0xFFFF0000, c.red) << c.rule << " in " << c.html;
        resolver.Compute(*doc->documentElement(), nullptr, ctx);
        EXPECT_EQ(resolver.Compute(*target, nullptr, ctx).colour == 0xFFFF0000, c.red) << c.rule << " alone";
    }
}

TEST(AncestorFilter, AChangedAncestorIsSeenAtTheNextStyle) {
    auto doc = html::ParseDocument(U("<div id=d><section><p id=t>x</p></section></div>"));
    css::StyleSheet sheet = css::ParseStyleSheet(U(".on p { color: red }"));
    css::StyleResolver resolver(1.0f);
    resolver.AddSheet(&sheet, css::Origin::Author);
    css::MatchContext ctx;
    const std::vector<const html::Element*> all = Elements(*doc);
    auto targetColour = [&] {
        std::uint32_t colour = 0;
        for (const html::Element* e : all) {
            css::ComputedStyle s = resolver.Compute(*e, nullptr, ctx);
            if (e->id() == u"t") colour = s.colour;
        }
        return colour;
    };
    EXPECT_NE(targetColour(), 0xFFFF0000u);
    const_cast<html::Element*>(all[3])->setAttribute(u"class", u"on");  // the div
    ASSERT_EQ(all[3]->id(), u"d");
    EXPECT_EQ(targetColour(), 0xFFFF0000u);
    const_cast<html::Element*>(all[3])->setAttribute(u"class", u"off");
    EXPECT_NE(targetColour(), 0xFFFF0000u);
}

}  // namespace
}  // namespace ql
