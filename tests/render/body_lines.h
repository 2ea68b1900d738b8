// The text of each line that a body draws, for comparing line breaks.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/render/view_fixture.h"

namespace ql::testing {

// The lines that a body draws in a view width px wide (Tahoma 11 px, no
// margin), each the runs on one baseline joined, without trailing spaces.
inline std::vector<std::u16string> BodyLines(const std::u16string& body, int width) {
    ViewFixture v(width, 400);
    v.os.files[kSheetPath] = "body { margin: 0; font-family: Tahoma; font-size: 11px }";
    v.core.SetStyleSheetUrl(kSheetUrl);
    v.core.SetBodyHtml(body);
    sim::RecordingCanvas canvas;
    v.core.OnPaint(canvas, Rect{0, 0, width, 400});
    std::map<int, std::u16string> byBaseline;
    std::vector<int> order;
    for (const std::string& line : canvas.Lines()) {
        int x = 0, y = 0;
        if (std::sscanf(line.c_str(), "text %d,%d", &x, &y) != 2) continue;
        // The run between the quotes, \uXXXX escapes decoded.
        const std::size_t open = line.find('"'), close = line.rfind('"');
        std::u16string run;
        for (std::size_t i = open + 1; i < close; ++i) {
            if (line[i] == '\\' && line[i + 1] == 'u') {
                run.push_back(static_cast<char16_t>(std::stoi(line.substr(i + 2, 4), nullptr, 16)));
                i += 5;
            } else {
                if (line[i] == '\\') ++i;
                run.push_back(static_cast<char16_t>(line[i]));
            }
        }
        if (!byBaseline.count(y)) order.push_back(y);
        byBaseline[y] += run;
    }
    std::vector<std::u16string> lines;
    for (int y : order) {
        std::u16string l = byBaseline[y];
        while (!l.empty() && l.back() == u' ') l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

}  // namespace ql::testing
