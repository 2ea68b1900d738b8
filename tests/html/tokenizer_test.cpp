// The tokenizer's duplicate-attribute rule on tags with few and with many
// attributes: the first of each name wins, in source order, names compared
// after lower-casing. Tags with many attributes take another path.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "htmlview/parser/tokenizer.h"

namespace ql::html {
namespace {

std::u16string Name(int i) {
    std::u16string s = u"a";
    for (char c : std::to_string(i)) s.push_back(static_cast<char16_t>(c));
    return s;
}

TEST(TokenizerAttributes, FirstOfEachNameWinsAtEveryCount) {
    for (const int distinct : {1, 3, 16, 17, 40, 1000, 20000}) {
        SCOPED_TRACE(distinct);
        // Every name, then every name again in upper case and with another
        // value, then a last new one: the repeats are dropped.
        std::u16string markup = u"<p";
        for (int i = 0; i < distinct; ++i) markup += u" " + Name(i) + u"=first" + Name(i);
        for (int i = distinct - 1; i >= 0; --i) {
            std::u16string upper = Name(i);
            upper[0] = u'A';
            markup += u" " + upper + u"=second";
        }
        markup += u" last>";
        Tokenizer tok(markup);
        const Token* t = tok.Next();
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->type, Token::Type::StartTag);
        ASSERT_EQ(t->attrs.size(), static_cast<std::size_t>(distinct) + 1);
        for (int i = 0; i < distinct; ++i) {
            ASSERT_EQ(t->attrs[i].name, Name(i)) << i;
            ASSERT_EQ(t->attrs[i].value, u"first" + Name(i)) << i;
        }
        EXPECT_EQ(t->attrs.back().name, u"last");
    }
}

TEST(TokenizerAttributes, NextTagStartsAfreshAfterAManyAttributeTag) {
    // The many-attribute tag as a start tag, as an end tag (its attributes
    // are read, then dropped) and as a start tag moved out of the tokenizer.
    const struct {
        const char16_t* open;
        bool moveOut;
        std::size_t count;
    } cases[] = {{u"<p", false, 100}, {u"</p", false, 0}, {u"<p", true, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "open " << (c.open[1] == u'/' ? "end" : "start") << " moved " << c.moveOut);
        std::u16string markup = c.open;
        for (int i = 0; i < 100; ++i) markup += u" " + Name(i);
        // The reference sends the tag down the states, past the quick path.
        markup += u"><b a1 a2 a1 a99 A2 x=\"&amp;1\">";
        Tokenizer tok(markup);
        Token moved;
        if (c.moveOut) {
            ASSERT_TRUE(tok.Next(moved));
            ASSERT_EQ(moved.attrs.size(), c.count);
        } else {
            ASSERT_EQ(tok.Next()->attrs.size(), c.count);
        }
        const Token* b = tok.Next();
        ASSERT_EQ(b->name, u"b");
        ASSERT_EQ(b->attrs.size(), 4u);
        EXPECT_EQ(b->attrs[2].name, u"a99");
        EXPECT_EQ(b->attrs[3].name, u"x");
        EXPECT_EQ(b->attrs[3].value, u"&1");
    }
}

// A tag that repeats the attribute text of the tag before it is read as if
// alone, whatever came before: same names, values and self-closing flag.
TEST(TokenizerAttributes, RepeatedAttributeTextReadAsIfAlone) {
    const std::vector<std::u16string_view> runs[] = {
        {u"<p a=\"1\" b>", u"<i a=\"1\" b>", u"<b a=\"1\" b>"},
        // The same start, another end.
        {u"<p a=\"1\">", u"<i a=\"1\" c>", u"<b a=\"1\"/>", u"<b a=\"1\">"},
        {u"<br a=1/>", u"<br a=1/>", u"<br a=1>", u"<br a=1 />"},
        {u"<p A=1 onClick=\"\">", u"<p A=1 onClick=\"\">", u"<p a=1 onclick=\"\">"},
        {u"<p a=1 a=2 A=3>", u"<p a=1 a=2 A=3>"},
        // An end tag with the same text carries nothing; the start tag
        // after it does.
        {u"<p x=1>", u"</p x=1>", u"<p x=1>"},
        {u"<p x=1>", u"</p>", u"<i y=2>", u"</i>", u"<p x=1>", u"</p>", u"<p x=1>"},
        // The states read one (a reference), then the quick path again.
        {u"<p x=\"&amp;\">", u"<p x=\"&amp;\">", u"<p y=2>", u"<p y=2>"},
        {u"<svg viewbox=\"0 0 1 1\">", u"<svg viewbox=\"0 0 1 1\">"},
    };
    for (const auto& run : runs) {
        std::u16string markup;
        for (std::u16string_view tag : run) markup += tag;
        SCOPED_TRACE(std::string(markup.begin(), markup.end()));
        Tokenizer all(markup);
        for (std::size_t i = 0; i < run.size(); ++i) {
            SCOPED_TRACE(i);
            Tokenizer alone(run[i]);
            Token fromAll, fromAlone;
            ASSERT_TRUE(all.Next(fromAll));
            ASSERT_TRUE(alone.Next(fromAlone));
            EXPECT_EQ(fromAll.type, fromAlone.type);
            EXPECT_EQ(fromAll.name, fromAlone.name);
            EXPECT_EQ(fromAll.selfClosing, fromAlone.selfClosing);
            ASSERT_EQ(fromAll.attrs.size(), fromAlone.attrs.size());
            for (std::size_t k = 0; k < fromAll.attrs.size(); ++k) {
                EXPECT_EQ(fromAll.attrs[k].name, fromAlone.attrs[k].name) << k;
                EXPECT_EQ(fromAll.attrs[k].value, fromAlone.attrs[k].value) << k;
            }
        }
    }
}

// The same for tokens the caller changes in place (the tree builder adjusts
// foreign attributes on the token it is handed): whatever it changed, the
// next tag that repeats the text gets the attributes as read.
TEST(TokenizerAttributes, ChangingAHandedOutTagLeavesTheNextRepeatAlone) {
    using Change = void (*)(Token&);
    const Change changes[] = {
        [](Token& t) { t.attrs[0].name = u"changed"; },
        [](Token& t) { t.attrs[1].value = u"changed"; },
        [](Token& t) { t.attrs[0].value.clear(); },
        [](Token& t) { t.attrs.pop_back(); },
        [](Token& t) { t.attrs.push_back({u"extra", u""}); },
        [](Token& t) { t.attrs.clear(); },
    };
    for (std::size_t c = 0; c < std::size(changes); ++c) {
        SCOPED_TRACE(c);
        // Start tags one after another, and with end tags between.
        for (const bool ends : {false, true}) {
            SCOPED_TRACE(ends ? "with end tags" : "start tags only");
            const std::u16string tag = u"<p a=\"1\" b=\"\">";
            const std::u16string end = ends ? u"</p>" : u"";
            const std::u16string markup = tag + end + tag + end + tag + end;
            Tokenizer tok(markup);
            Token* first = tok.Next();
            ASSERT_EQ(first->attrs.size(), 2u);
            // Each tag is changed before the next one is read.
            for (int k = 0; k < 2; ++k) {
                changes[c](*first);
                if (ends) {
                    const Token* e = tok.Next();
                    ASSERT_EQ(e->type, Token::Type::EndTag);
                    EXPECT_TRUE(e->attrs.empty());
                }
                Token* next = tok.Next();
                ASSERT_EQ(next->type, Token::Type::StartTag);
                ASSERT_EQ(next->attrs.size(), 2u);
                EXPECT_EQ(next->attrs[0].name, u"a");
                EXPECT_EQ(next->attrs[0].value, u"1");
                EXPECT_EQ(next->attrs[1].name, u"b");
                EXPECT_EQ(next->attrs[1].value, u"");
                first = next;
            }
        }
    }
}

}  // namespace
}  // namespace ql::html
