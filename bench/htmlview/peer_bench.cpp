// Parse + serialise of the inputs the parse5 peer times (bench/parse5):
// a 10 KB notification body (fragment parsing in a body, innerHTML back)
// and a 1 MB document (document parsing, the document serialised). Prints
// one line per input: microseconds per run and MB/s of UTF-8 input.
//
//   ql_html_peer_bench              prints our figures
//   ql_html_peer_bench --write DIR  also writes the inputs as UTF-8 files
//                                   DIR/body-10k.html and DIR/doc-1m.html
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "htmlview/dom.h"
#include "htmlview/parser.h"
#include "htmlview/utf8.h"

namespace {

using Clock = std::chrono::steady_clock;

// Paragraphs, lists, a table, links and entities, as hosts write them.
std::u16string Chunk() {
    return u"<p>Backup of <b>D:\\Work</b> finished at 12:04 &mdash; <a href=\"C:\\Logs\\backup.ini\">open the "
           u"log</a> or <a href=\"javascript:void(0)\" onclick=\"x()\">dismiss</a>.</p>"
           u"<ul><li>report.doc &amp; notes.txt</li><li><i>3 files</i> skipped</li></ul>"
           u"<table><tr><th>Name</th><th>Size</th></tr><tr><td>report.doc</td><td>12&nbsp;KB</td></tr>"
           u"</table><div style=\"color:red\"><span class=\"warn\">Disk almost full</span><br></div>";
}

std::u16string Repeated(std::size_t size) {
    const std::u16string chunk = Chunk();
    std::u16string out;
    while (out.size() < size) out += chunk;
    return out;
}

template <typename F>
double MicrosPerRun(F&& f, double budgetSeconds) {
    for (int i = 0; i < 3; ++i) f();  // warm up
    std::size_t runs = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        f();
        ++runs;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < budgetSeconds);
    return elapsed * 1e6 / static_cast<double>(runs);
}

void Print(const char* name, std::size_t bytes, double us) {
    std::printf("ours    %-10s %10.1f us/run %8.1f MB/s\n", name, us,
                static_cast<double>(bytes) / us);  // bytes per microsecond = MB/s
}

}  // namespace

int main(int argc, char** argv) {
    const std::u16string body = Repeated(10 * 1024);
    const std::u16string doc = u"<!DOCTYPE html><html><head><title>Report</title></head><body>" +
                               Repeated(1024 * 1024) + u"</body></html>";
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        std::ofstream(std::string(argv[2]) + "/body-10k.html", std::ios::binary) << ql::html::ToUtf8(body);
        std::ofstream(std::string(argv[2]) + "/doc-1m.html", std::ios::binary) << ql::html::ToUtf8(doc);
    }

    auto holder = ql::html::Document::Create();
    holder->Write(u"");
    ql::html::Element* target = holder->body();
    std::size_t sink = 0;
    const double bodyUs = MicrosPerRun(
        [&] {
            target->SetInnerHTML(body);
            sink += target->innerHTML().size();
        },
        1.0);
    const double docUs = MicrosPerRun(
        [&] {
            auto d = ql::html::ParseDocument(doc);
            sink += d->Serialize().size();
        },
        2.0);
    Print("body-10k", body.size(), bodyUs);
    Print("doc-1m", doc.size(), docUs);
    return sink == 0 ? 1 : 0;
}
