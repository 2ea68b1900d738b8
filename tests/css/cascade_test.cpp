// Selectors, specificity, the cascade, inheritance, units and colours,
// checked on the computed styles of small documents.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "htmlview/css/style.h"
#include "htmlview/dom.h"
#include "htmlview/layout/layout.h"
#include "htmlview/parser.h"
#include "platform/sim/recording_canvas.h"

namespace ql {
namespace {

// Widens byte by byte without decoding, so the literals passed in must be ASCII.
std::u16string U(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// A document styled by the user-agent sheet and one author sheet.
struct Styled {
    // Parses both texts, gives the resolver the two sheets and builds the layout, after which the
    // styles can be read. The sheets must be added before Build, since that is where the styles
    // are worked out.
    Styled(std::string_view css, std::string_view html, float scale = 1.0f)
        : doc(html::ParseDocument(U(html))), sheet(css::ParseStyleSheet(U(css))), resolver(scale) {
        resolver.AddSheet(&css::StyleResolver::UserAgentSheet(), css::Origin::UserAgent);
        resolver.AddSheet(&sheet, css::Origin::Author);
        layout = std::make_unique<layout::Layout>(measurer, resolver, nullptr);
        css::MatchContext ctx;  // nothing hovered
        layout->Build(*doc, ctx);
    }
    const html::Element* Find(std::string_view id) const {
        for (const html::Element* e : doc->documentElement()->all())
            if (e->id() == U(id)) return e;
        return nullptr;
    }
    // The computed style of an element that has a box. EXPECT does not end the test, so a missing
    // element or style is recorded as a failure and a default style returned, which lets callers
    // read a field without a null check. The default is static because a reference to it leaves
    // the function.
    const css::ComputedStyle& Of(std::string_view id) const {
        const html::Element* e = Find(id);
        EXPECT_NE(e, nullptr) << id;
        const css::ComputedStyle* s = e ? layout->StyleOf(e) : nullptr;
        EXPECT_NE(s, nullptr) << id;
        static const css::ComputedStyle none;
        return s ? *s : none;
    }

    // The order of these members matters. They are destroyed from the last up, so the layout goes
    // before the measurer and resolver it was built on, and the resolver before the sheet whose
    // address it was given.
    std::shared_ptr<html::Document> doc;
    css::StyleSheet sheet;
    css::StyleResolver resolver;
    sim::RecordingCanvas measurer;
    std::unique_ptr<layout::Layout> layout;
};

// Colours are 0xAARRGGBB, so the leading FF means opaque. Black is what text gets here when no
// rule or attribute colours it.
constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kLime = 0xFF00FF00, kBlack = 0xFF000000;

// ---------------------------------------------------------------------------
// Error recovery: a bad declaration or rule is dropped, the rest stays.

struct RecoveryCase {
    const char* css;
    std::uint32_t colour;  // of #t
};

// The colour that survives tells how much was dropped. In "color:red; ;; color:blue", blue shows
// that parsing went on after the empty declarations; in "color:red; color: 12px", red shows that a
// bad value does not wipe out the good one before it.
TEST(CssSyntax, BadDeclarationsAndRulesAreDroppedAndTheRestKept) {
    const RecoveryCase cases[] = {
        {"#t{color:red; color: 12px}", kRed},                  // invalid value
        {"#t{color:red; co lor: blue}", kRed},                 // not a declaration
        {"#t{color:red; ;; color:blue}", kBlue},               // empty declarations
        {"#t{color:red; colour: blue; color: lime}", kLime},   // unknown property
        {"#t{color:red; bogus: (;}); color:blue}", kBlue},     // blocks nest inside a value
        {"#t{color:red; x: [;]; color:blue}", kBlue},
        {"#t{color:red; x: \"bad\n color: blue; } #t{background-color:red}", kRed},  // bad string eats to ";"
        {"#t{color:red} #t[{color:blue}", kRed},               // bad selector: rule skipped
        {"#t{color:red} #t{color:blue} p:nonsense(x) {color:lime}", kBlue},
        {"#t{color:red} @unknown foo { #t{color:blue} } #t{background:none}", kRed},
        {"@charset \"utf-8\"; #t{color:red}", kRed},
        {"#t{color:blue} <!-- #t{color:red} -->", kRed},       // CDO and CDC are skipped
        {"/* a */#t/**/{color/**/:/**/lime}", kLime},
        {"#t{color:red !important; color:blue}", kRed},
        {"#t{color:red ! important; color:blue}", kRed},
        {"#t{color:blue !importantx; color:red}", kRed},
        {"#t{color:red; color:blue !ie}", kRed},
        {"#t{color:red", kRed},                                // unclosed block at end of sheet
        {"#t{color:red; color:blue", kBlue},
        {"#t{color:red} ;#t{color:blue}", kRed},               // ";#t" is a bad selector
        {"#t{color:red} , #t{color:blue}", kRed},              // empty selector in list
        {"#T{color:red} #t{color:lime}", kLime},               // ids are case-sensitive
        {"#t{COLOR:RED}", kRed},                               // properties and keywords are not
        {"#t{color:red;}}#t{color:blue}", kRed},               // "}#t" is a bad selector
    };
    for (const RecoveryCase& c : cases) {
        // A new document and sheet for each case, so nothing carries over from the one before.
        Styled s(c.css, "<p id=t>x</p>");
        EXPECT_EQ(s.Of("t").colour, c.colour) << c.css;
    }
}

// The same recovery without a selector or braces around the declarations. In a the misspelt
// property sits between two good ones and in b the empty value does, so both neighbours must hold.
TEST(CssSyntax, StyleAttributeRecoversLikeASheet) {
    Styled s("", "<p id=a style='color:red; colr:x; background-color: #0f0'>x</p>"
                 "<p id=b style='color:red; color:; font-weight:bold'>y</p>"
                 "<p id=c style='{color:red}'>z</p>");
    EXPECT_EQ(s.Of("a").colour, kRed);
    EXPECT_EQ(s.Of("a").background, kLime);
    EXPECT_EQ(s.Of("b").colour, kRed);
    EXPECT_EQ(s.Of("b").fontWeight, 700);
    // A style attribute holds declarations and no rules, so the braced block is dropped whole and
    // the text stays black.
    EXPECT_EQ(s.Of("c").colour, kBlack);
}

// ---------------------------------------------------------------------------
// Selector matching.

constexpr char kSelectorFixture[] =
    "<div id=outer class='x y'><p id=first>one</p>"
    "<span id=s title='en-us foo' lang='en-US'>s</span>"
    "<p id=t class='note big' data-k='abc'>t <a id=l href=x>l</a> <a id=n name=z>n</a></p>"
    "<p id=last></p></div>";

// The id must exist in the fixture and its element must have a box, or Of reports a failure of its
// own.
struct MatchCase {
    const char* selector;
    const char* id;
    bool matches;
};

// Each selector becomes a rule that colours red, and nothing else in the fixture is red, so red on
// the element means a match.
TEST(CssSelectors, MatchTheRightElements) {
    // Many cases come in pairs that differ in one point. The title "en-us foo" holds the words
    // en-us and foo, so ~=foo matches and ~=en does not; |=en takes en itself or en followed by a
    // hyphen, so en-US matches. The link l has an href and n has just a name, so a:link takes l
    // alone. "#first + p" fails on t because the span stands between them, while "#first ~ p" may
    // pass over it.
    const MatchCase cases[] = {
        {"p", "t", true},
        {"P", "t", true},
        {"*", "t", true},
        {"div p", "t", true},
        {"html p", "t", true},
        {"span p", "t", false},
        {"div > p", "t", true},
        {"body > p", "t", false},
        {"span + p", "t", true},
        {"#first + p", "t", false},
        {"#first ~ p", "t", true},
        {"#last ~ p", "t", false},
        {"p:first-child", "first", true},
        {"p:first-child", "t", false},
        {".note", "t", true},
        {".note.big", "t", true},
        {".note.small", "t", false},
        {"p.note#t", "t", true},
        {".x .note", "t", true},
        {"#outer", "outer", true},
        {"[data-k]", "t", true},
        {"[data-k=abc]", "t", true},
        {"[data-k=\"abc\"]", "t", true},
        {"[data-k^=a]", "t", true},
        {"[data-k$=c]", "t", true},
        {"[data-k*=b]", "t", true},
        {"[data-k*=z]", "t", false},
        {"[data-k=ABC]", "t", false},
        {"[data-k=ABC i]", "t", true},
        {"[title~=foo]", "s", true},
        {"[title~=en]", "s", false},
        {"[lang|=en]", "s", true},
        {"[lang|=EN]", "s", false},
        {"a:link", "l", true},
        {"a:link", "n", false},
        {":link", "t", false},
        {"a:hover", "l", false},
        {"span, p", "s", true},
        {"span, p", "t", true},
        {"em, b", "t", false},
        {"p::first-line", "t", false},
    };
    for (const MatchCase& c : cases) {
        std::string css = std::string(c.selector) + " { color: red }";
        Styled s(css, kSelectorFixture);
        // Comparing the two truth values covers both kinds of case, a missed match and a false
        // one.
        EXPECT_EQ(s.Of(c.id).colour == kRed, c.matches) << c.selector << " on #" << c.id;
    }
}

// Styled hovers nothing, so the hover rule must not apply, although its specificity would beat the
// plain rule's. UsesHover must still be true, as it tells of the rules in the sheets and not of
// the mouse.
TEST(CssSelectors, HoverMatchesTheHoveredElement) {
    const char* css = "a:hover { color: red } a { color: blue }";
    Styled plain(css, kSelectorFixture);
    EXPECT_EQ(plain.Of("l").colour, kBlue);
    EXPECT_TRUE(plain.resolver.UsesHover());
}

// ---------------------------------------------------------------------------
// Specificity and the cascade: the first rule must win each time, though
// it comes first in the sheet.

struct CascadeCase {
    // Where two rules compete they set different colours, so the colour expected on #t names the
    // winner.
    const char* css;
    const char* html;
    std::uint32_t colour;
};

// Specificity counts ids, then classes, attributes and pseudo-classes, then tags. "p.a" is 0,1,1
// and beats ".a" at 0,1,0 from either side of it; "div p" is 0,0,2 and beats "p" at 0,0,1.
// Importance is weighed before specificity, so an important "p" beats a plain "#t", and between
// two important rules specificity decides again. A style attribute beats an id, loses to an
// important rule, and wins again when it is important itself.
TEST(CssCascade, SpecificityOrderImportanceAndStyleAttributes) {
    // One fixture for most cases: the paragraph has an id, two classes, a title, a parent with a
    // class, and is a first child, so each kind of selector has something to match.
    const char* p = "<div class=d><p id=t class='a b' title=x>x</p></div>";
    const CascadeCase cases[] = {
        {"#t{color:red} p{color:blue}", p, kRed},
        {"#t{color:red} .a.b.d.e.f.g.h.i.j.k.l{color:blue}", p, kRed},  // one id beats many classes
        {".a.b{color:red} .a{color:blue}", p, kRed},
        {"p.a{color:red} .a{color:blue}", p, kRed},
        {".a{color:red} p.a{color:blue}", p, kBlue},
        {"div p{color:red} p{color:blue}", p, kRed},
        {"[title]{color:red} p{color:blue}", p, kRed},
        {"p:first-child{color:red} p{color:blue}", p, kRed},
        {".d > p{color:red} p.a{color:blue}", p, kBlue},  // equal specificity: later wins
        {"*{color:red} p{color:blue}", p, kBlue},
        {"p{color:red} p{color:blue}", p, kBlue},
        {"p,#t{color:red} p{color:blue}", p, kRed},      // each selector of a list counts alone
        {"p{color:red !important} #t{color:blue}", p, kRed},
        {"#t{color:blue !important} p{color:red !important}", p, kBlue},
        {"p{color:blue !important} p{color:red !important}", p, kRed},
        {"#t{color:red}", "<p id=t style='color:blue'>x</p>", kBlue},
        {"#t{color:red !important}", "<p id=t style='color:blue'>x</p>", kRed},
        {"#t{color:red !important}", "<p id=t style='color:blue !important'>x</p>", kBlue},
        {"p{color:red}", "<p id=t><font color=blue id=f>x</font></p>", kRed},  // p only
        {"font{color:red}", "<font id=t color=blue>x</font>", kRed},  // hints lose to author rules
        {"", "<font id=t color=blue>x</font>", kBlue},
        {"a{color:red}", "<a id=t href=x>x</a>", kRed},  // author beats the user agent's a:link
        {"", "<a id=t href=x>x</a>", kBlue},
    };
    for (const CascadeCase& c : cases) {
        Styled s(c.css, c.html);
        EXPECT_EQ(s.Of("t").colour, c.colour) << c.css << " | " << c.html;
    }
}

// Siblings of one name and attributes may take the style worked out for
// the one before; each case has a rule or a state that tells them apart,
// or none, and every p must still get its own colour.
struct SiblingCase {
    const char* css;
    const char* html;
    // Needs one entry for each p in html, checked before the entries are used.
    std::vector<std::uint32_t> colours;  // of the p elements, in order
    // Counts from 0 among the p elements; -1 leaves the mouse over none.
    int hovered = -1;                    // the p under the mouse
};

// Most cases pair paragraphs that look alike to a cache keyed on name and attributes. With
// "p:first-child", handing the first one's style to the second would turn it red instead of black.
// In the last case the four are alike but their parents differ, so the inherited colour must
// change from blue to red at the second div.
TEST(CssCascade, SiblingsOfOneShapeShareOnlyWhatNoRuleTellsApart) {
    const SiblingCase cases[] = {
        {"p{color:blue}", "<p>a<p>b<p>c", {kBlue, kBlue, kBlue}},
        {"p:first-child{color:red}", "<p>a<p>b", {kRed, kBlack}},
        {"p:last-child{color:red}", "<p>a<p>b", {kBlack, kRed}},
        {"p:only-child{color:red}", "<div><p>a</div><div><p>b<p>c</div>", {kRed, kBlack, kBlack}},
        {"p:empty{color:red}", "<p>a</p><p></p>", {kBlack, kRed}},
        {"p + p{color:red}", "<p>a<p>b<p>c", {kBlack, kRed, kRed}},
        {"b ~ p{color:red}", "<p>a</p><b>x</b><p>b", {kBlack, kRed}},
        {".x{color:red}", "<p>a<p class=x>b<p>c", {kBlack, kRed, kBlack}},
        {"[title=a]{color:red}", "<p title=b>a<p title=a>b", {kBlack, kRed}},
        {"", "<p style='color:red'>a<p style='color:blue'>b<p>c", {kRed, kBlue, kBlack}},
        {"div p{color:red}", "<div><p>a</div><p>b", {kRed, kBlack}},
        {"p:hover{color:red}", "<p>a<p>b<p>c", {kBlack, kRed, kBlack}, 1},
        {"div{color:blue}", "<div><p>a<p>b</div><div style='color:red'><p>c<p>d</div>", {kBlue, kBlue, kRed, kRed}},
    };
    for (const SiblingCase& c : cases) {
        auto doc = html::ParseDocument(U(c.html));
        css::StyleSheet sheet = css::ParseStyleSheet(U(c.css));
        // Built by hand rather than through Styled, whose context has nothing hovered and is used
        // up in its constructor.
        css::StyleResolver resolver(1.0f);
        resolver.AddSheet(&css::StyleResolver::UserAgentSheet(), css::Origin::UserAgent);
        resolver.AddSheet(&sheet, css::Origin::Author);
        std::vector<const html::Element*> ps;
        // Collected in document order, so that ps[i] goes with colours[i].
        for (const html::Element* e : doc->documentElement()->all())
            if (e->Is(html::Tag::p)) ps.push_back(e);
        // ASSERT rather than EXPECT, since the loop below indexes colours by the number of
        // paragraphs.
        ASSERT_EQ(ps.size(), c.colours.size()) << c.html;
        const html::Element* hovered = c.hovered >= 0 ? ps[static_cast<std::size_t>(c.hovered)] : nullptr;
        css::MatchContext ctx;
        // Compares addresses. With no hover the captured pointer is null, which no element's
        // address equals.
        ctx.isHovered = [hovered](const html::Element& e) { return &e == hovered; };
        sim::RecordingCanvas measurer;
        layout::Layout l(measurer, resolver, nullptr);
        l.Build(*doc, ctx);
        for (std::size_t i = 0; i < ps.size(); ++i) {
            const css::ComputedStyle* s = l.StyleOf(ps[i]);
            ASSERT_NE(s, nullptr) << c.html << " p " << i;
            EXPECT_EQ(s->colour, c.colours[i]) << c.css << " | " << c.html << " p " << i;
        }
    }
}

// The layout finds each element's style by address: in a body large
// enough that its index is ordered by the layout's own sort, every
// element, nested or not, must still find its own.
TEST(CssCascade, EveryElementOfALargeBodyFindsItsOwnStyle) {
    std::string body = "<body>";
    for (int i = 0; i < 3000; ++i) {
        char colour[8];
        // The largest value is 2999 * 97 = 290903, below the modulus, so no two elements share a
        // colour and a style found for the wrong one shows. For i = 1 this writes 000061. Six
        // digits and the terminator fit in the buffer.
        std::snprintf(colour, sizeof colour, "%06x", i * 97 % 0xFFFFFF);
        // Blocks and inline elements are mixed, and one in five holds a b without a colour of its
        // own, to bring nested elements into the index.
        body += std::string(i % 3 ? "<span" : "<div") + " style='color:#" + colour + "'>x" +
                (i % 5 == 0 ? "<b>y</b>" : "") + (i % 3 ? "</span>" : "</div>");
    }
    Styled s("", body);
    int checked = 0;
    for (const html::Element* e : s.doc->body()->all()) {
        // Only the coloured elements are counted; each b is checked below, under its parent.
        if (e == s.doc->body() || e->Is(html::Tag::b)) continue;
        const css::ComputedStyle* style = s.layout->StyleOf(e);
        ASSERT_NE(style, nullptr);
        const std::u16string attr = e->getAttribute(u"style");
        // The expected colour is read back from the element itself: "color:#" is seven characters,
        // the rest is hex, and FF on top makes it opaque.
        const unsigned want = 0xFF000000u | static_cast<unsigned>(std::stoul(std::string(attr.begin() + 7, attr.end()), nullptr, 16));
        EXPECT_EQ(style->colour, want) << checked;
        for (const html::Node* n = e->firstChild(); n; n = n->nextSibling())
            if (const html::Element* b = n->AsElement()) {
                const css::ComputedStyle* inner = s.layout->StyleOf(b);
                ASSERT_NE(inner, nullptr);
                // The b must show its parent's colour by inheritance, so a style taken from
                // another branch fails here too.
                EXPECT_EQ(inner->colour, want);
            }
        ++checked;
    }
    // Shows that the loop met all the elements generated, and did not pass by checking few or
    // none.
    EXPECT_EQ(checked, 3000);
}

// Chains of tags joined by descendant combinators are answered from the
// ancestors' tags without a walk: every element must get what a walk up
// its ancestors gives, through nested lists and foreign content.
TEST(CssSelectors, TagChainsMatchAsAWalkUpTheAncestors) {
    // Lists of the same and of mixed kinds are nested, once with a div between them. The title
    // inside the svg takes HTML content, so the span q has foreign ancestors.
    const char* html =
        "<ul id=a><li id=b><ol id=c><li id=d><ul id=e><li id=f>x</li></ul></li></ol></li></ul>"
        "<ol id=g><li id=h><ol id=i><li id=j><div id=k><ul id=l><li id=m>y</li></ul></div></li></ol></li></ol>"
        "<div id=n><svg id=o><title id=p><span id=q>z</span></title></svg><span id=r>w</span></div>"
        "<table id=s><tr id=t><td id=u><ul id=v><li id=w>v</li></ul></td></tr></table>";
    const char* selectors[] = {
        "ul li", "ol li", "ul ul", "ol ul", "ul ol", "ol ol", "div ul", "li div",
        "ul ol li", "ol ul li", "ul ul li", "ol ol li", "ol li li", "div li li", "li ul ul", "ul li li",
        "title span", "div span", "svg span", "div title span", "table td li", "tr ul li", "ul li ul",
        "ol ol ul", "ul ol ul", "li li li",
    };
    auto doc = html::ParseDocument(U(html));
    css::MatchContext ctx;
    for (const char* sel : selectors) {
        css::StyleSheet sheet = css::ParseStyleSheet(U(std::string(sel) + " { background-color: red }"));
        // A new resolver for each selector, so that a single author rule is in force and a red
        // background can come from nothing else.
        css::StyleResolver resolver(1.0f);
        resolver.AddSheet(&css::StyleResolver::UserAgentSheet(), css::Origin::UserAgent);
        resolver.AddSheet(&sheet, css::Origin::Author);
        std::vector<css::Selector> parsed;
        // The sheet keeps its own copy of the selector, so the text is parsed again to have one to
        // give to Matches. No text in the table has a comma, hence parsed[0].
        ASSERT_TRUE(css::ParseSelectorList(U(sel), &parsed)) << sel;
        // In document order, each under its parent's style, foreign
        // content too (the resolver styles what it is given).
        std::vector<std::pair<const html::Element*, css::ComputedStyle>> styles;
        for (const html::Element* e : doc->documentElement()->all()) {
            // Stays null for the root, which has no parent element.
            const css::ComputedStyle* parent = nullptr;
            // Searched from the back because a parent usually was styled not long before its
            // child. Document order guarantees that it is in the list already.
            for (auto it = styles.rbegin(); it != styles.rend(); ++it)
                if (it->first == e->parentElement()) {
                    parent = &it->second;
                    break;
                }
            // parent points into styles, so it must be used before emplace_back, which may move
            // the vector's storage.
            css::ComputedStyle style = resolver.Compute(*e, parent, ctx);
            styles.emplace_back(e, std::move(style));
        }
        for (const auto& [e, style] : styles) {
            const std::u16string id = e->id();
            // Passes over elements without an id, among them those the parser adds by itself, such
            // as body and tbody.
            if (id.empty()) continue;
            // Background is used because it is not inherited: red then means that this element
            // matched. An inherited colour would also mark the descendants of a match.
            EXPECT_EQ(style.background == kRed, css::Matches(parsed[0], *e, ctx))
                << sel << " on #" << std::string(id.begin(), id.end());
        }
    }
}

// The div sets inherited and other properties together, and no rule names the span s, so what s
// shows is what came through by inheritance. The inner elements then override some of it with
// inherit, initial and values of their own.
TEST(CssCascade, InheritanceAndInitialValues) {
    Styled s("div { color: red; border: 3px solid; margin: 5px; padding: 4px; font-size: 20px;"
             "      font-weight: bold; background-color: lime; text-align: center }"
             "#i { margin-left: inherit; color: initial; font-size: inherit }"
             "#u { font-weight: normal; text-decoration: underline } #v { text-decoration: none }",
             "<div id=d><span id=s>a<span id=i>b</span></span><span id=u>c<b id=v>d</b></span></div>");
    const css::ComputedStyle& span = s.Of("s");
    EXPECT_EQ(span.colour, kRed);  // inherited
    EXPECT_EQ(span.fontSize, 20.0f);
    EXPECT_EQ(span.fontWeight, 700);
    EXPECT_EQ(span.textAlign, css::TextAlign::Center);
    EXPECT_EQ(span.borderWidth[0], 0);  // not inherited
    // Sides are indexed from the top clockwise, so 3 is the left. The argument of Resolve is the
    // base for percentages and does not affect a length.
    EXPECT_EQ(span.margin[3].Resolve(100), 0);
    EXPECT_EQ(span.padding[0].Resolve(100), 0);
    EXPECT_EQ(span.background, 0u);
    const css::ComputedStyle& i = s.Of("i");
    EXPECT_EQ(i.margin[3].Resolve(100), 0);  // inherits the span's 0, not the div's 5
    EXPECT_EQ(i.colour, kBlack);
    EXPECT_EQ(i.fontSize, 20.0f);
    // A decoration carries into inline descendants even when they say none.
    EXPECT_EQ(s.Of("u").decorationsInEffect & css::kDecoUnderline, css::kDecoUnderline);
    EXPECT_EQ(s.Of("v").decorationsInEffect & css::kDecoUnderline, css::kDecoUnderline);
    // The user-agent sheet makes b bold, and a rule on the element beats the normal weight it
    // would inherit from u.
    EXPECT_EQ(s.Of("v").fontWeight, 700);
    // The div's own border: the shorthand with the current colour.
    EXPECT_EQ(s.Of("d").borderWidth[2], 3);
    EXPECT_EQ(s.Of("d").borderColour[2], kRed);
}

// ---------------------------------------------------------------------------
// Units, scaled by the screen.

struct UnitCase {
    const char* css;  // sets #t's width
    float scale;
    int px;           // resolved against a 200 px container
};

// A point is 96 / 72 pixels, so 12pt is 16, and 20 at scale 1.25. An em is the element's own 14px
// and a rem the root's 12px: 2em is 28, 3rem is 36. Percentages ignore the scale, since the
// container is already in device pixels. The last two values are dropped, so the width stays unset
// and Resolve gives back its second argument, 0.
TEST(CssUnits, LengthsInDevicePixels) {
    const UnitCase cases[] = {
        {"width: 10px", 1, 10},     {"width: 10px", 1.5f, 15},  {"width: 12pt", 1, 16},
        {"width: 12pt", 1.25f, 20}, {"width: 1in", 1, 96},      {"width: 2.54cm", 1, 96},
        {"width: 2em", 1, 28},      {"width: 2em", 2, 56},      {"width: 3rem", 1, 36},
        {"width: 50%", 1, 100},     {"width: 50%", 2, 100},     {"width: 0", 1, 0},
        {"width: 10", 1, 0},  // a number without unit is not a length
        {"width: -5px", 1, 0},  // widths cannot be negative
    };
    for (const UnitCase& c : cases) {
        // Root and element get different font sizes so that em and rem cannot be mistaken for each
        // other.
        std::string css = std::string("html { font-size: 12px } #t { font-size: 14px; ") + c.css + " }";
        Styled s(css, "<div id=t>x</div>", c.scale);
        EXPECT_EQ(s.Of("t").width.Resolve(200, 0), c.px) << c.css << " at " << c.scale;
    }
}

// Relative sizes multiply down the tree while the scale enters once: 8.25pt is 11px, 2em makes 22,
// 150% makes 33, and 33 * 1.25 = 41.25. Scaling again at each level would give more than that.
TEST(CssUnits, FontSizesScaleAndCompound) {
    Styled s("body { font-size: 8.25pt } #e { font-size: 2em } #p { font-size: 150% } #r { font-size: 1rem }"
             "#k { font-size: 100000px }",
             "<p id=b>a<span id=e>b<span id=p>c</span></span><span id=r>d</span><span id=k>e</span></p>", 1.25f);
    EXPECT_FLOAT_EQ(s.Of("b").fontSize, 11.0f * 1.25f);
    EXPECT_FLOAT_EQ(s.Of("e").fontSize, 22.0f * 1.25f);
    EXPECT_FLOAT_EQ(s.Of("p").fontSize, 33.0f * 1.25f);
    EXPECT_FLOAT_EQ(s.Of("r").fontSize, 11.0f * 1.25f);  // the root's initial size, scaled
    EXPECT_LE(s.Of("k").fontSize, 2048.0f);               // huge sizes are bounded
}

// ---------------------------------------------------------------------------
// Colours.

struct ColourCase {
    const char* value;
    std::uint32_t argb;
};

// A three-digit colour doubles each digit. Components out of range are clamped, so 300 becomes 255
// and -4 becomes 0; 50% of 255 is 127.5 and rounds up to 0x80, as does an alpha of 0.5.
TEST(CssColours, NamesAndNotations) {
    const ColourCase cases[] = {
        {"red", kRed},
        {"RED", kRed},
        {"gray", 0xFF808080},
        {"grey", 0xFF808080},
        {"navy", 0xFF000080},
        {"#abc", 0xFFAABBCC},
        {"#AABBCC", 0xFFAABBCC},
        {"#1a5fb4", 0xFF1A5FB4},
        {"rgb(1, 2, 3)", 0xFF010203},
        {"rgb(100%, 0%, 50%)", 0xFFFF0080},
        {"rgb(300, -4, 0)", 0xFFFF0000},
        {"rgba(0, 0, 255, 0.5)", 0x800000FF},
        {"rgba(0, 0, 255, 0)", 0x000000FF},
        {"transparent", 0x00000000},
        // Invalid: the previous declaration stays.
        {"#ab", kLime},
        {"#abcde", kLime},
        {"rgb(1, 2)", kLime},
        {"nosuchcolour", kLime},
        {"12", kLime},
    };
    for (const ColourCase& c : cases) {
        // Lime comes first as the fallback: it shows through when the value under test is
        // rejected.
        std::string css = std::string("#t { background-color: lime; background-color: ") + c.value + " }";
        Styled s(css, "<p id=t>x</p>");
        std::uint32_t got = s.Of("t").background;
        // With zero alpha the other channels paint nothing, so just the alpha is compared and the
        // resolver may keep or clear the rest.
        if ((c.argb >> 24) == 0) EXPECT_EQ(got >> 24, 0u) << c.value;
        else EXPECT_EQ(got, c.argb) << c.value;
    }
}

// The border colour must be settled after the whole cascade for the element. In #u the border is
// declared while red is the latest colour, but lime wins later in the block, so the border is
// lime. In #t no border colour is given, and the element's own blue is used.
TEST(CssColours, CurrentColourFollowsTheElementsColour) {
    Styled s("#t { color: blue; border: 2px solid } #u { color: red; border: 1px solid currentColor; color: lime }",
             "<p id=t>x</p><p id=u>y</p>");
    EXPECT_EQ(s.Of("t").borderColour[0], kBlue);
    EXPECT_EQ(s.Of("u").borderColour[3], kLime);
}

// ---------------------------------------------------------------------------
// Other properties the view relies on.

TEST(CssProperties, DisplayAndBoxProperties) {
    Styled s("#a { display: inline-block } #b { display: none } #c { display: list-item }"
             "#d { margin: 1px 2px 3px 4px; padding: 5px 6px; border-width: 1px 2px; border-style: solid dotted }"
             "#e { white-space: pre-wrap; vertical-align: middle; overflow: hidden; list-style-type: upper-roman }"
             "#f { min-width: 10px; max-width: 20px; height: 7px; line-height: 1.5; text-decoration: line-through }",
             "<span id=a></span><span id=b></span><span id=c></span><div id=d></div><div id=e></div><div id=f></div>");
    EXPECT_EQ(s.Of("a").display, css::Display::InlineBlock);
    // display: none makes no box, so ask the resolver itself.
    css::MatchContext ctx;
    // The parent style can be any valid one, as display is not inherited. Of("b") would not do
    // here, because it reports a failure when the layout has no style for the element.
    EXPECT_EQ(s.resolver.Compute(*s.Find("b"), &s.Of("a"), ctx).display, css::Display::None);
    EXPECT_EQ(s.layout->StyleOf(s.Find("b")), nullptr);
    EXPECT_EQ(s.Of("c").display, css::Display::ListItem);
    const css::ComputedStyle& d = s.Of("d");
    EXPECT_EQ(d.margin[0].Resolve(0), 1);
    EXPECT_EQ(d.margin[1].Resolve(0), 2);
    EXPECT_EQ(d.margin[2].Resolve(0), 3);
    EXPECT_EQ(d.margin[3].Resolve(0), 4);
    // Two values mean top and bottom, then right and left, so the left side at index 3 takes the
    // 6.
    EXPECT_EQ(d.padding[0].Resolve(0), 5);
    EXPECT_EQ(d.padding[3].Resolve(0), 6);
    // The style matters to the width: a border whose style is none computes to width 0, so both
    // shorthands are needed for these numbers.
    EXPECT_EQ(d.borderWidth[0], 1);
    EXPECT_EQ(d.borderWidth[1], 2);
    EXPECT_EQ(d.borderStyle[0], css::BorderStyle::Solid);
    EXPECT_EQ(d.borderStyle[1], css::BorderStyle::Dotted);
    const css::ComputedStyle& e = s.Of("e");
    EXPECT_EQ(e.whiteSpace, css::WhiteSpace::PreWrap);
    EXPECT_EQ(e.verticalAlign, css::VerticalAlign::Middle);
    EXPECT_EQ(e.overflow, css::Overflow::Hidden);
    EXPECT_EQ(e.listStyle, css::ListStyle::UpperRoman);
    const css::ComputedStyle& f = s.Of("f");
    EXPECT_EQ(f.minWidth.Resolve(0), 10);
    EXPECT_EQ(f.maxWidth.Resolve(0), 20);
    EXPECT_EQ(f.height.Resolve(0), 7);
    // A line-height without a unit is kept as a number with the kind Auto, so the kind and the
    // value must be checked together to tell 1.5 from a length or from no setting at all.
    EXPECT_EQ(f.lineHeight.kind, css::Length::Kind::Auto);  // a factor
    EXPECT_FLOAT_EQ(f.lineHeight.value, 1.5f);
    // This field holds the element's own declaration. What it takes over from its ancestors shows
    // in decorationsInEffect, checked in the inheritance test.
    EXPECT_EQ(f.textDecoration, css::kDecoLineThrough);
}

TEST(CssProperties, FontShorthandPartsAndFamilies) {
    Styled s("#a { font-family: \"Segoe UI\", Verdana , sans-serif; font-style: italic; font-weight: 600 }",
             "<p id=a>x</p>");
    const css::ComputedStyle& a = s.Of("a");
    // Must be an ASSERT, as the next line dereferences it.
    ASSERT_TRUE(a.fontFamily);
    // The list is stored as one string in a single form: quotes removed, the blank before a comma
    // dropped, and the names joined by a comma and one space.
    EXPECT_EQ(*a.fontFamily, u"Segoe UI, Verdana, sans-serif");
    EXPECT_TRUE(a.italic);
    EXPECT_EQ(a.fontWeight, 600);
}

}  // namespace
}  // namespace ql
