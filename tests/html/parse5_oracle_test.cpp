// parse5 as a second oracle: the same input gives the same tree in both
// parsers, for tricky documents and fragments of our own and for every
// html5lib input. Where parse5 departs from html5lib's expected tree the
// case counts for us when we match html5lib. Skipped when node or the
// parse5 package (make setup) is missing.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "htmlview/dom.h"
#include "htmlview/parser.h"
#include "testkit/html5lib_data.h"
#include "tests/html/utf.h"

namespace ql::html {
namespace {

using testing::U16;

namespace fs = std::filesystem;

// Runs one list of cases through two parsers and compares the tree dumps as strings. The test
// builds the list from kTricky followed by the html5lib inputs that don't need scripting. Parse5
// then writes the whole list to a temporary file, runs node once over it and reads back one tree
// per case, in the same order. Ours parses the same case in process, so index i ties a case to its
// two dumps. The expected pointer refers into the vector of html5lib data, which must therefore
// outlive the cases; it stays null for kTricky, where a difference from parse5 has nothing to
// excuse it.
struct Case {
    std::string context;  // "#document" or a context element ("div", "svg path")
    std::string data;     // UTF-8
    const std::string* expected = nullptr;  // html5lib's tree, when the case is theirs
};

// Documents and fragments where parsers most often go wrong: misnested
// formatting, foster parenting, tables in odd places, foreign content
// and its breakouts, templates, select, raw text, references.
const Case kTricky[] = {
    {"#document", "<p><b><i>a</p>b</i>c"},
    {"#document", "<a><p>x<a>y</a>z"},
    {"#document", "<b><p><i>1</b>2</i>3"},
    {"#document", "<table><b>x<tr><td>y</b>z</table>w"},
    {"#document", "<table>a<tr>b<td>c</td>d</tr>e</table>"},
    {"#document", "<p><table><div>in</div></table>"},
    {"#document", "<table><form><input type=hidden><input></form></table>"},
    {"#document", "<select><option>a<optgroup><option>b</select><option>c"},
    {"#document", "<table><tr><td><select><td>x</select></table>"},
    {"#document", "<svg><desc><b>x</b></desc><p>y</svg>"},
    {"#document", "<math><mi><svg><foreignObject><div>x</div></foreignObject></svg></mi></math>"},
    {"#document", "<svg><font color=red>x</font></svg>"},
    {"#document", "<svg viewbox=0 xlink:href=a><clippath><path d=M0></clippath></svg>"},
    {"#document", "<math><annotation-xml encoding=text/html><div>x</div></annotation-xml></math>"},
    {"#document", "<template><tr><td>a</template><template><col></template>"},
    {"#document", "<head><template><meta></template></head><body><template><frame></template>"},
    {"#document", "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><p><table>"},
    {"#document", "<title>&amp;<b></title><textarea>\n\nx</textarea><pre>\n\ny</pre>"},
    {"#document", "<script><!--<script></script>--></script><style></p></style>"},
    {"#document", "&notit; &notin; &NotEqualTilde; &#x80; &#0; &#x110000; &#xD800;"},
    {"#document", "<div a=1 a=2 B=3 c></div><br/></br><img><image>"},
    {"#document", "<frameset><frame><noframes>x</noframes></frameset>"},
    {"#document", "<li>a<li>b<dd>c<dt>d<ul><li>e</ul>"},
    {"#document", "<h1><h2>x</h1>y</h2><p><button><p>z</button>"},
    {"#document", "<nobr>a<nobr>b<b><nobr>c"},
    {"#document", "<ruby>a<rb>b<rt>c<rtc>d<rp>e</ruby>"},
    {"#document", "<body><![CDATA[x]]><svg><![CDATA[y]]></svg>"},
    {"#document", "<!-- a -- b --!><!--->x<!-- -->"},
    {"body", "<b onclick=x()>bold</b> <i onmouseover=y>it</i><a href=\"javascript:void(0)\">l</a>"},
    {"body", "<tr><td>stray cells</td></tr><caption>c</caption>"},
    {"body", "</p></br></div>text<p>open"},
    {"div", "<table><td>a<table><td>b</table>c</table>"},
    {"table", "<tr><td>x</td></tr>text<caption>c"},
    {"tr", "<td>a<th>b</tr>c"},
    {"select", "<option>a<input><option>b"},
    {"textarea", "<b>not a tag</b>&amp;"},
    {"svg path", "<g><foreignObject><p>x</p></foreignObject></g><div>out"},
    {"math mi", "<mglyph/><b>x</b>"},
    {"template", "<td>a</td><col><tr>"},
    {"colgroup", "<col><col>x"},
};

// Input and trees may hold tabs and newlines, which would break the one-line-per-case exchange
// with node, so both travel as two lower-case hex digits per byte.
std::string Hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: with a signed char a UTF-8 byte such as 0xC3 would be negative
    // and c >> 4 would index before the digits. Here it gives 12 and 3, so "c3".
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Undoes Hex on what node writes. It expects lower-case digits, since letters are measured from
// 'a'. A lone last digit is dropped by the i + 1 bound, and an empty line gives an empty tree.
std::string Unhex(const std::string& s) {
    std::string out;
    auto v = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    // The shift binds tighter than the |, so "3c" becomes 3 << 4 | 12, which is 60, the character
    // '<'.
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) out += static_cast<char>(v(s[i]) << 4 | v(s[i + 1]));
    return out;
}

// Dumps our tree for one case. A fragment is parsed through SetInnerHTML on an element made for
// the context, so the context decides the parser's starting rules.
std::string Ours(const Case& c) {
    const std::u16string input = U16(c.data);
    if (c.context == "#document") return DumpTree(*ParseDocument(input));
    auto doc = Document::Create();
    auto holder = testing::FragmentContext(*doc, c.context);
    holder->SetInnerHTML(input);
    // What is parsed into a template lands in its content fragment and not among its own children,
    // so that fragment is dumped instead. The casts give both branches one type, letting the
    // reference bind to the live node.
    const Node& children = holder->templateContent() ? static_cast<const Node&>(*holder->templateContent())
                                                     : static_cast<const Node&>(*holder);
    return DumpTree(children);
}

// parse5's trees for the cases, or an empty vector when it cannot run.
std::vector<std::string> Parse5(const std::vector<Case>& cases, std::string* why) {
    const fs::path script = QL_SOURCE_DIR "/bench/parse5/dump.mjs";
    // The package and node are looked for before anything is written, so a machine without them
    // gets a skip with its reason and leaves no files behind.
    if (!fs::exists(QL_SOURCE_DIR "/bench/parse5/node_modules/parse5/package.json")) {
        *why = "the parse5 package is not installed (make setup)";
        return {};
    }
    // The shell's own lookup returns zero when node is on the path; its output is thrown away to
    // keep the test log quiet.
    if (std::system("command -v node >/dev/null 2>&1") != 0) {
        *why = "node is not installed";
        return {};
    }
    const fs::path dir = fs::temp_directory_path() /
                         ("ql-parse5-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                          "-" + std::to_string(reinterpret_cast<std::uintptr_t>(&cases)));
    fs::create_directories(dir);
    {
        // The inner block closes the stream, and so flushes it, before node opens the file. Only
        // the data is in hex; the context goes out as it is, so it must hold no tab or newline.
        std::ofstream in(dir / "cases.txt", std::ios::binary);
        for (const Case& c : cases) in << c.context << '\t' << Hex(c.data) << '\n';
    }
    const std::string cmd = "node '" + script.string() + "' < '" + (dir / "cases.txt").string() + "' > '" +
                            (dir / "trees.txt").string() + "'";
    const int rc = std::system(cmd.c_str());
    std::vector<std::string> trees;
    std::ifstream out(dir / "trees.txt", std::ios::binary);
    // An empty tree still takes a line, so the number of lines stays comparable with the number of
    // cases.
    for (std::string line; std::getline(out, line);) trees.push_back(Unhex(line));
    // Removed before the result is judged, so that a failed run cleans up too.
    fs::remove_all(dir);
    // A short or long output would pair trees with the wrong cases, so the count must match
    // exactly or the whole run is given up.
    if (rc != 0 || trees.size() != cases.size()) {
        *why = "node dump.mjs failed";
        return {};
    }
    return trees;
}

TEST(Parse5Oracle, SameTreesAsParse5) {
    // Our own cases go in first; ownCases then marks the border, and the failure message tells the
    // two kinds apart by index alone.
    std::vector<Case> cases(std::begin(kTricky), std::end(kTricky));
    const std::size_t ownCases = cases.size();
    const std::filesystem::path trees = QL_HTML5LIB_DIR "/tree-construction";
    if (!std::filesystem::is_directory(trees)) GTEST_SKIP() << "no html5lib data in " << trees;
    const auto html5lib = testing::ReadAllDat(trees);
    for (const auto& t : html5lib) {
        if (t.scriptOn) continue;
        Case c{t.hasFragment ? t.fragment : "#document", t.data, &t.expected};
        cases.push_back(c);
    }
    std::string why;
    const std::vector<std::string> theirs = Parse5(cases, &why);
    // The list always holds the kTricky cases, so a successful run is never empty and an empty
    // result can only mean that parse5 did not run.
    if (theirs.empty()) GTEST_SKIP() << why;

    int agree = 0, parse5Off = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string ours = Ours(c);
        if (ours == theirs[i]) {
            ++agree;
            continue;
        }
        // html5lib is the reference where the two disagree on its cases.
        if (c.expected && ours == *c.expected) {
            ++parse5Off;
            continue;
        }
        ADD_FAILURE() << (i < ownCases ? "own case" : "html5lib case") << " in context " << c.context
                      << ":\n" << c.data << "\n#ours\n" << ours << "#parse5\n" << theirs[i];
    }
    std::printf("parse5 oracle: %d of %zu trees the same, %d where parse5 departs from html5lib\n", agree,
                cases.size(), parse5Off);
    // A floor on the agreement, so that a run over a nearly empty data set can't pass unnoticed.
    EXPECT_GT(agree, 1000);
}

}  // namespace
}  // namespace ql::html
