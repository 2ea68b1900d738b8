// A view over the fake Os and the recording canvas's metrics, painted into
// a recording canvas whose lines the tests compare.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "htmlview/view/view_core.h"
#include "platform/sim/recording_canvas.h"
#include "testkit/fake_os.h"

namespace ql::testing {

inline std::u16string U(std::string_view s) {
    std::u16string out;
    for (char c : s) out.push_back(static_cast<unsigned char>(c));
    return out;
}

constexpr char16_t kSheetUrl[] = u"file:///C:/Program Files/Notify/Pelmark.css";
constexpr char16_t kSheetPath[] = u"C:\\Program Files\\Notify\\Pelmark.css";

struct ViewFixture {
    explicit ViewFixture(int width, int height, float scale = 1.0f) : core(os, measurer, scale) {
        core.invalidate = [this](const Rect* r) { invalidated.push_back(r ? std::optional<Rect>(*r) : std::nullopt); };
        core.linkClicked = [this](const std::u16string& a) { clicks.push_back(a); };
        core.Resize(width, height);
    }
    // Loads sheet (when given) from the component's folder, then the body.
    void Show(std::string_view body, std::optional<std::string_view> sheet = std::nullopt) {
        if (sheet) os.files[kSheetPath] = std::string(*sheet);
        core.SetStyleSheetUrl(kSheetUrl);
        core.SetBodyHtml(U(body));
    }
    std::string Paint() {
        sim::RecordingCanvas canvas;
        core.OnPaint(canvas, Rect{0, 0, core.Width(), core.Height()});
        return canvas.Text();
    }
    void Click(int x, int y) {
        core.OnMouseDown(MouseButton::Left, x, y);
        core.OnMouseUp(MouseButton::Left, x, y);
    }

    FakeOs os;
    sim::RecordingCanvas measurer;
    paint::ViewCore core;
    std::vector<std::optional<Rect>> invalidated;
    std::vector<std::u16string> clicks;
};

}  // namespace ql::testing
