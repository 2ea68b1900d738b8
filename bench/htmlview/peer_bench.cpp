// Our side of the HTML parser comparison (bench/htmlview/peers.sh): a plain
// timing program that takes UTF-8 files, so that every peer times the same
// bytes with the same loop (bench/lexbor/lexbor_bench.c, bench/parse5).
//
//   ql_html_peer_bench parse FILE...               a document parse
//   ql_html_peer_bench roundtrip FILE...           parse + serialise
//   ql_html_peer_bench fragment FILE...            a body fragment, parsed in a body
//   ql_html_peer_bench fragment-roundtrip FILE...  the same, innerHTML back
//   ql_html_peer_bench --write DIR                 writes the generated inputs
//
// A file is read as lexbor_bench.c reads it, with one malloc and one
// fread: how the bytes are read changes the heap that the parses then
// find (a grown and freed stream buffer raises glibc's mmap and trim
// thresholds), so both sides must read alike.
// Each timed run decodes the UTF-8 bytes too, as the tokenizer reads them.
// One line per file:
//   ours MODE NAME BYTES US_PER_RUN
// US_PER_RUN is the fastest run's processor time (user and system): on a
// shared machine the run least disturbed by others, and processor time is
// inflated less by them than the wall clock. One warm-up run
// first, then runs until QL_BENCH_SECONDS, default 1, have passed and at
// least three ran.
// QL_BENCH_ONCE=1 makes it one run, for a peak memory of one parse;
// QL_BENCH_RUNS=N exactly N runs after the warm-up, for timing the whole
// process from outside.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "htmlview/dom.h"
#include "htmlview/parser.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuMicros() { return static_cast<double>(std::clock()) * 1e6 / CLOCKS_PER_SEC; }

// Paragraphs, lists, a table, links, entities and a little non-ASCII text,
// as hosts write them.
std::string Chunk() {
    return "<p>Backup of <b>D:\\Work</b> finished at 12:04 &mdash; <a href=\"C:\\Logs\\backup.ini\">open the "
           "log</a> or <a href=\"javascript:void(0)\" onclick=\"x()\">dismiss</a>.</p>"
           "<ul><li>report.doc &amp; notes.txt</li><li><i>3 files</i> skipped \xE2\x80\x94 "
           "Gr\xC3\xB6\xC3\x9F" "e unver\xC3\xA4ndert</li></ul>"
           "<table><tr><th>Name</th><th>Size</th></tr><tr><td>report.doc</td><td>12&nbsp;KB</td></tr>"
           "</table><div style=\"color:red\"><span class=\"warn\">Disk almost full</span><br></div>\n";
}

std::string Repeated(std::size_t size) {
    const std::string chunk = Chunk();
    std::string out;
    out.reserve(size + chunk.size());
    while (out.size() < size) out += chunk;
    return out;
}

std::string Document(std::size_t size) {
    return "<!DOCTYPE html><html><head><title>Report</title></head><body>\n" + Repeated(size) +
           "</body></html>\n";
}

// A long article page as the web has them: about 30 % of its bytes
// non-ASCII (Cyrillic, CJK, emoji, no-break spaces), entities, a little
// malformed markup, scripts and styles. The same bytes on every run.
std::string Article(std::size_t size) {
    static const char* const kWords[] = {
        "the", "report", "of", "backup", "window", "settings", "and", "files", "were", "copied",
        "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82",                  // отчёт
        "\xD0\xBA\xD0\xBE\xD0\xBF\xD0\xB8\xD1\x8F",                  // копия
        "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB\xD1\x8B",                  // файлы
        "\xD0\xB8", "\xD0\xB2",                                           // и, в
        "\xE5\xA4\x87\xE4\xBB\xBD\xE5\xAE\x8C\xE6\x88\x90",        // 备份完成
        "\xE6\x96\x87\xE4\xBB\xB6",                                     // 文件
        "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB",        // ファイル
        "\xF0\x9F\x93\x81", "\xF0\x9F\x98\x80",                        // emoji
        "Gr\xC3\xB6\xC3\x9F" "e", "caf\xC3\xA9", "&amp;", "&nbsp;", "&#x1F4C1;", "&eacute;",
    };
    constexpr std::size_t kCount = sizeof kWords / sizeof kWords[0];
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::string out =
        "<!DOCTYPE html><html lang=ru><head><meta charset=utf-8><title>\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82"
        "</title><style>body { font: 14px sans-serif } p > b { color: #333 }</style></head><body>\n";
    out.reserve(size + 4096);
    while (out.size() < size) {
        switch (next(12)) {
            case 0: out += "<script>var s = \"<div>\"; if (a < b && c > d) { f('</p>'); }</script>\n"; break;
            case 1: out += "<table><tr><td>\xD0\xA0\xD0\xB0\xD0\xB7\xD0\xBC\xD0\xB5\xD1\x80<td>12\xC2\xA0KB</table>"; break;
            case 2: out += "<p>unclosed <b>bold <i>and</b> italic</i> <a href=x.html?a=1&b=2>link</a>"; break;
            case 3: out += "<h2 id=s" + std::to_string(out.size()) + ">\xE7\xAC\xAC\xE4\xB8\x89\xE7\xAB\xA0 " + "\xE8\xAE\xBE\xE7\xBD\xAE</h2>\n"; break;
            default: {
                out += "<p class=\"text\">";
                const std::size_t words = 20 + next(40);
                for (std::size_t w = 0; w < words; ++w) {
                    if (w) out += next(4) == 0 ? "\xC2\xA0" : " ";
                    const std::size_t k = next(kCount);
                    if (next(9) == 0) out += "<b>" + std::string(kWords[k]) + "</b>";
                    else if (next(15) == 0) out += "<a href=\"/w/" + std::to_string(k) + "\">" + kWords[k] + "</a>";
                    else out += kWords[k];
                }
                out += "</p>\n";
            }
        }
    }
    return out + "</body></html>\n";
}

bool WriteInputs(const std::string& dir) {
    const struct {
        const char* name;
        std::string text;
    } inputs[] = {
        {"doc-10k.html", Document(10 * 1000)},          {"doc-100k.html", Document(100 * 1000)},
        {"doc-1m.html", Document(1000 * 1000)},         {"doc-10m.html", Document(10 * 1000 * 1000)},
        {"article-100k.html", Article(100 * 1000)},     {"article-1m.html", Article(1000 * 1000)},
        {"article-10m.html", Article(10 * 1000 * 1000)}, {"body-10k.html", Repeated(10 * 1000)},
    };
    for (const auto& in : inputs) {
        std::ofstream f(dir + "/" + in.name, std::ios::binary);
        f << in.text;
        if (!f) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), in.name);
            return false;
        }
    }
    return true;
}

double BudgetSeconds() {
    const char* s = std::getenv("QL_BENCH_SECONDS");
    const double v = s ? std::atof(s) : 1.0;
    return v > 0 ? v : 1.0;
}

template <typename F>
double FastestMicros(F&& f) {
    if (const char* once = std::getenv("QL_BENCH_ONCE"); once && *once == '1') {
        const double t0 = CpuMicros();
        f();
        return CpuMicros() - t0;
    }
    f();  // warm-up
    const double budget = BudgetSeconds();
    const char* fixed = std::getenv("QL_BENCH_RUNS");
    const std::size_t count = fixed ? static_cast<std::size_t>(std::atoi(fixed)) : 0;
    std::vector<double> runs;
    const auto timeOne = [&] {
        const double t0 = CpuMicros();
        f();
        runs.push_back(CpuMicros() - t0);
    };
    const auto start = Clock::now();
    if (count > 0) {
        while (runs.size() < count) timeOne();
    } else {
        do timeOne();
        while (runs.size() < 3 || std::chrono::duration<double>(Clock::now() - start).count() < budget);
    }
    return *std::min_element(runs.begin(), runs.end());
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: ql_html_peer_bench parse|roundtrip|fragment|fragment-roundtrip FILE...\n"
                 "       ql_html_peer_bench --write DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) return WriteInputs(argv[2]) ? 0 : 1;
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    const bool fragment = mode == "fragment" || mode == "fragment-roundtrip";
    const bool serialise = mode == "roundtrip" || mode == "fragment-roundtrip";
    if (!fragment && !serialise && mode != "parse") return Usage();

    std::size_t sink = 0;
    auto holder = ql::html::Document::Create();
    holder->Write(u"");
    ql::html::Element* body = holder->body();
    for (int i = 2; i < argc; ++i) {
        std::FILE* f = std::fopen(argv[i], "rb");
        long size = -1;
        if (f && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
        std::unique_ptr<char, decltype(&std::free)> buffer(
            static_cast<char*>(std::malloc(static_cast<std::size_t>(size < 0 ? 0 : size) + 1)), &std::free);
        if (!f || size < 0 || !buffer || std::fseek(f, 0, SEEK_SET) != 0 ||
            std::fread(buffer.get(), 1, static_cast<std::size_t>(size), f) != static_cast<std::size_t>(size)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            if (f) std::fclose(f);
            return 1;
        }
        std::fclose(f);
        const std::string_view bytes(buffer.get(), static_cast<std::size_t>(size));
        double us = 0;
        if (fragment) {
            // What SetInnerHTML does, from the bytes.
            us = FastestMicros([&] {
                auto nodes = ql::html::ParseFragmentUtf8(*body, bytes);
                body->RemoveAllChildren();
                for (auto& n : nodes) body->appendChild(std::move(n));
                sink += serialise ? body->innerHTML().size() : (body->firstChild() != nullptr);
            });
        } else {
            us = FastestMicros([&] {
                auto doc = ql::html::ParseDocumentUtf8(bytes);
                sink += serialise ? doc->Serialize().size() : (doc->firstChild() != nullptr);
            });
        }
        std::printf("ours %s %s %zu %.1f\n", mode.c_str(), BaseName(argv[i]).c_str(), bytes.size(), us);
        std::fflush(stdout);
    }
    return sink == 0 ? 1 : 0;
}
