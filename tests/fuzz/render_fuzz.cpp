// libFuzzer target: parse + style + layout + paint into the recording
// canvas, with hover, wheel, selection and copy over the result. The
// second byte gives the length of a style sheet taken from the end of the
// input (0: the markup alone, in user-agent style); the view's width comes
// from the first byte, so that narrow and wide views both run.
#include <string>

#include "tests/fuzz/fuzz_common.h"
#include "htmlview/view/view_core.h"
#include "platform/native.h"
#include "platform/sim/recording_canvas.h"
#include "testkit/fake_os.h"

using namespace ql::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t sheetLength = std::min<std::size_t>(data[1], size - 2);
    const std::uint8_t sel = data[0];
    const std::uint8_t* markup = data + 2;
    const std::size_t markupLength = size - 2 - sheetLength;
    const bool utf16 = (sel & 0x80) != 0;

    ql::testing::FakeOs os;
    std::string sheet(reinterpret_cast<const char*>(markup + markupLength), sheetLength);
    if (sheetLength) os.files[u"C:\\Quenlow\\Pelmark.css"] = sheet;
    ql::sim::RecordingCanvas measurer;
    ql::paint::ViewCore view(os, measurer, (sel & 0x40) ? 1.5f : 1.0f);
    const int width = 40 + (sel & 0x3F) * 8;
    view.Resize(width, 60);
    view.SetStyleSheetUrl(u"file:///C:/Quenlow/Pelmark.css");
    view.SetBodyHtml(Decode(markup, markupLength, utf16));
    {
        ql::sim::RecordingCanvas canvas;
        view.OnPaint(canvas, ql::Rect{0, 0, width, 60});
    }
    view.OnMouseMove(width / 2, 10);
    view.OnMouseWheel(-120 * 3);
    view.OnMouseDown(ql::MouseButton::Left, 5, 5);
    view.OnMouseMove(width - 5, 55);
    view.OnMouseUp(ql::MouseButton::Left, width - 5, 55);
    view.SelectAll();
    view.OnKeyDown(0x43 /* C */, ql::kKeyControl);
    view.OnMouseLeave();
    ql::sim::RecordingCanvas canvas;
    view.OnPaint(canvas, ql::Rect{0, 0, width, 60});
    return 0;
}
