// Reads the tree-construction cases of the html5lib data (.dat files):
// input, fragment context and expected tree of each case; shared by the
// unit tests and the conformance runner.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "htmlview/dom.h"
#include "htmlview/utf8.h"

namespace ql::testing {

struct TreeCase {
    std::string file;
    int line = 0;
    std::string data;
    bool hasFragment = false;
    std::string fragment;  // "div", "svg path", "math mi"
    bool scriptOn = false;
    std::string expected;
};

inline std::vector<TreeCase> ReadDat(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    std::vector<TreeCase> cases;
    enum { None, Data, Errors, Fragment, Document } section = None;
    TreeCase cur;
    std::vector<std::string> data, doc;
    auto finish = [&] {
        if (section == None) return;
        for (std::size_t i = 0; i < data.size(); ++i) cur.data += (i ? "\n" : "") + data[i];
        while (!doc.empty() && doc.back().empty()) doc.pop_back();
        for (const auto& l : doc) cur.expected += l + "\n";
        cases.push_back(cur);
        cur = TreeCase();
        data.clear();
        doc.clear();
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l == "#data" && (section == None || section == Document)) {
            finish();
            section = Data;
            cur.file = path.filename().string();
            cur.line = static_cast<int>(i) + 1;
        } else if (section == Data) {
            if (l == "#errors") section = Errors;
            else data.push_back(l);
        } else if (section == Errors || section == Fragment) {
            if (l == "#document-fragment") {
                section = Fragment;
                cur.hasFragment = true;
            } else if (l == "#document") {
                section = Document;
            } else if (l == "#script-on") {
                cur.scriptOn = true;
            } else if (section == Fragment && cur.fragment.empty() && !l.empty() && l[0] != '#') {
                cur.fragment = l;
            }
        } else if (section == Document) {
            doc.push_back(l);
        }
    }
    finish();
    return cases;
}

// Every case of every .dat file below folder, in file-name order.
inline std::vector<TreeCase> ReadAllDat(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".dat") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<TreeCase> all;
    for (const auto& p : files)
        for (auto& c : ReadDat(p)) all.push_back(std::move(c));
    return all;
}

// The context element that a fragment case names ("div", "svg path",
// "math mi"), made in doc.
inline std::unique_ptr<html::Element> FragmentContext(html::Document& doc, std::string name) {
    html::Namespace ns = html::Namespace::Html;
    if (name.rfind("svg ", 0) == 0) {
        ns = html::Namespace::Svg;
        name = name.substr(4);
    } else if (name.rfind("math ", 0) == 0) {
        ns = html::Namespace::MathMl;
        name = name.substr(5);
    }
    return doc.CreateElement(html::FromUtf8(name), ns);
}

}  // namespace ql::testing
