// Runs the html5lib conformance data against our parser: every .dat
// (tree construction, document and fragment cases) and .test (tokenizer)
// file below a folder. Prints one line per file and a total; exits 1 when
// any case fails. Cases that need scripting on are skipped, as are the
// xmlViolationTests (an optional XML-coercion mode, not HTML parsing).
//
// Usage: html5lib_runner [folder] [-v]
//   folder  defaults to tests/data/html5lib (from the repo root)
//   -v      prints every failing case with its input and both trees
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "htmlview/dom.h"
#include "htmlview/parser.h"
#include "htmlview/parser/tokenizer.h"
#include "tests/conformance/json.h"
#include "htmlview/utf8.h"
#include "testkit/html5lib_data.h"

namespace fs = std::filesystem;
using namespace ql;
using namespace ql::html;

namespace {

bool g_verbose = false;

struct Counts {
    int passed = 0, failed = 0, skipped = 0;
};

bool ReadAll(const fs::path& p, std::string* out) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    *out = ss.str();
    return true;
}

// Tree construction ----------------------------------------------------------

using ql::testing::TreeCase;

std::string RunTreeCase(const TreeCase& c) {
    std::u16string input = FromUtf8(c.data);
    if (!c.hasFragment) {
        auto doc = ParseDocument(input);
        return DumpTree(*doc);
    }
    auto doc = Document::Create();
    auto context = ql::testing::FragmentContext(*doc, c.fragment);
    auto nodes = ParseFragment(*context, input);
    auto frag = doc->CreateDocumentFragment();
    for (auto& n : nodes) frag->appendChild(std::move(n));
    return DumpTree(*frag);
}

void RunDat(const fs::path& p, Counts& total) {
    if (!std::ifstream(p, std::ios::binary)) {
        std::printf("%s: cannot read\n", p.string().c_str());
        ++total.failed;
        return;
    }
    Counts c;
    for (const auto& tc : ql::testing::ReadDat(p)) {
        if (tc.scriptOn) {
            ++c.skipped;
            continue;
        }
        std::string got = RunTreeCase(tc);
        if (got == tc.expected) {
            ++c.passed;
        } else {
            ++c.failed;
            if (g_verbose) {
                std::printf("FAIL %s:%d%s%s\n#data\n%s\n#expected\n%s#got\n%s\n", p.filename().string().c_str(),
                            tc.line, tc.hasFragment ? " fragment " : "", tc.fragment.c_str(), tc.data.c_str(),
                            tc.expected.c_str(), got.c_str());
            }
        }
    }
    std::printf("%s: %d passed, %d failed, %d skipped\n", p.filename().string().c_str(), c.passed, c.failed,
                c.skipped);
    total.passed += c.passed;
    total.failed += c.failed;
    total.skipped += c.skipped;
}

// Tokenizer --------------------------------------------------------------------

json::Value Str(std::u16string s) {
    json::Value v;
    v.kind = json::Value::Kind::String;
    v.string = std::move(s);
    return v;
}

json::Value NullOr(bool has, const std::u16string& s) {
    if (!has) return json::Value();
    return Str(s);
}

json::Value Bool(bool b) {
    json::Value v;
    v.kind = json::Value::Kind::Bool;
    v.boolean = b;
    return v;
}

json::Value Arr(std::vector<json::Value> items) {
    json::Value v;
    v.kind = json::Value::Kind::Array;
    v.array = std::move(items);
    return v;
}

// Our tokens in the tests' notation, adjacent characters merged.
json::Value Tokenize(const std::u16string& input, Tokenizer::State state, const std::u16string* lastStartTag) {
    Tokenizer tok(input);
    tok.SetState(state);
    if (lastStartTag) tok.SetLastStartTag(*lastStartTag);
    std::vector<json::Value> out;
    Token t;
    while (tok.Next(t)) {
        switch (t.type) {
            case Token::Type::Doctype:
                out.push_back(Arr({Str(u"DOCTYPE"), NullOr(t.hasName, t.name), NullOr(t.hasPublicId, t.publicId),
                                   NullOr(t.hasSystemId, t.systemId), Bool(!t.forceQuirks)}));
                break;
            case Token::Type::StartTag: {
                json::Value attrs;
                attrs.kind = json::Value::Kind::Object;
                for (const auto& a : t.attrs) attrs.object.emplace_back(a.name.str(), Str(a.value));
                std::vector<json::Value> items{Str(u"StartTag"), Str(t.name), attrs};
                if (t.selfClosing) items.push_back(Bool(true));
                out.push_back(Arr(std::move(items)));
                break;
            }
            case Token::Type::EndTag: out.push_back(Arr({Str(u"EndTag"), Str(t.name)})); break;
            case Token::Type::Comment: out.push_back(Arr({Str(u"Comment"), Str(t.data)})); break;
            case Token::Type::Character:
                if (!out.empty() && out.back().array[0].string == u"Character")
                    out.back().array[1].string += t.data;
                else
                    out.push_back(Arr({Str(u"Character"), Str(t.data)}));
                break;
            case Token::Type::Eof: break;
        }
    }
    return Arr(std::move(out));
}

json::Value NormaliseExpected(const json::Value& expected, bool doubleEscaped) {
    std::vector<json::Value> out;
    for (const auto& item : expected.array) {
        json::Value v = item;
        if (doubleEscaped) {
            for (auto& e : v.array)
                if (e.kind == json::Value::Kind::String) e.string = json::Unescape(e.string);
            if (v.array.size() > 2 && v.array[2].kind == json::Value::Kind::Object)
                for (auto& [k, a] : v.array[2].object) a.string = json::Unescape(a.string);
        }
        // A start tag's self-closing false is the same as no flag.
        if (v.array.size() == 4 && v.array[0].string == u"StartTag" && !v.array[3].boolean) v.array.pop_back();
        if (!out.empty() && v.array[0].string == u"Character" && out.back().array[0].string == u"Character")
            out.back().array[1].string += v.array[1].string;
        else
            out.push_back(std::move(v));
    }
    return Arr(std::move(out));
}

bool StateByName(const std::u16string& name, Tokenizer::State* s) {
    using S = Tokenizer::State;
    if (name == u"Data state") *s = S::Data;
    else if (name == u"PLAINTEXT state") *s = S::Plaintext;
    else if (name == u"RCDATA state") *s = S::Rcdata;
    else if (name == u"RAWTEXT state") *s = S::Rawtext;
    else if (name == u"Script data state") *s = S::ScriptData;
    else if (name == u"CDATA section state") *s = S::CdataSection;
    else return false;
    return true;
}

void RunTest(const fs::path& p, Counts& total) {
    std::string text;
    json::Value root;
    std::string error;
    if (!ReadAll(p, &text) || !json::Parse(text, &root, &error)) {
        std::printf("%s: cannot read (%s)\n", p.filename().string().c_str(), error.c_str());
        ++total.failed;
        return;
    }
    Counts c;
    if (const json::Value* xml = root.Find(u"xmlViolationTests")) c.skipped += static_cast<int>(xml->array.size());
    if (const json::Value* tests = root.Find(u"tests")) {
        for (const auto& test : tests->array) {
            const json::Value* input = test.Find(u"input");
            const json::Value* output = test.Find(u"output");
            const json::Value* de = test.Find(u"doubleEscaped");
            bool doubleEscaped = de && de->boolean;
            std::u16string in = input ? input->string : u"";
            if (doubleEscaped) in = json::Unescape(in);
            const json::Value* last = test.Find(u"lastStartTag");
            std::vector<std::u16string> states{u"Data state"};
            if (const json::Value* is = test.Find(u"initialStates")) {
                states.clear();
                for (const auto& s : is->array) states.push_back(s.string);
            }
            json::Value expected = NormaliseExpected(*output, doubleEscaped);
            for (const auto& name : states) {
                Tokenizer::State state;
                if (!StateByName(name, &state)) {
                    ++c.failed;
                    continue;
                }
                json::Value got = Tokenize(in, state, last && last->kind == json::Value::Kind::String ? &last->string : nullptr);
                if (got == expected) {
                    ++c.passed;
                } else {
                    ++c.failed;
                    if (g_verbose) {
                        const json::Value* d = test.Find(u"description");
                        std::printf("FAIL %s: %s [%s]\n", p.filename().string().c_str(),
                                    d ? ToUtf8(d->string).c_str() : "", ToUtf8(name).c_str());
                    }
                }
            }
        }
    }
    std::printf("%s: %d passed, %d failed, %d skipped\n", p.filename().string().c_str(), c.passed, c.failed,
                c.skipped);
    total.passed += c.passed;
    total.failed += c.failed;
    total.skipped += c.skipped;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = "tests/data/html5lib";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0) g_verbose = true;
        else folder = argv[i];
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // 77 is CTest's skip code: absent data is a skip with its reason.
        std::fprintf(stderr, "html5lib_runner: skipped: no folder %s\n", folder.string().c_str());
        return 77;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        auto ext = entry.path().extension();
        if (ext == ".dat" || ext == ".test") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    Counts total;
    for (const auto& f : files) {
        if (f.extension() == ".dat") RunDat(f, total);
        else RunTest(f, total);
    }
    std::printf("%d passed, %d failed, %d skipped\n", total.passed, total.failed, total.skipped);
    return total.failed == 0 && total.passed > 0 ? 0 : 1;
}
