// The header label breaks its lines where the HTML body breaks the same
// text at the same width: at spaces, and in East Asian text between
// characters, but never before closing punctuation or small kana, nor
// after opening punctuation. Metrics are the recording canvas's: Tahoma
// 8.25 pt at 96 dpi is 11 px, 6 px a UTF-16 unit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/sim/desktop.h"
#include "tests/render/body_lines.h"

namespace ql {
namespace {

TEST(HeaderLines, BreakWhereTheBodyBreaks) {
    struct Case {
        const char* name;
        std::u16string header;
        int widthPx;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {"between ideographs, not before the full stop", u"今日は晴れです。", 30, {u"今日は晴れ", u"です。"}},
        {"not before small kana", u"キャッシュ", 12, {u"キャッ", u"シュ"}},
        {"not after an opening bracket nor before a closing one", u"これは「テスト」です", 24,
         {u"これは", u"「テス", u"ト」です"}},
        {"Latin words at their spaces, Japanese anywhere", u"Backup 完了しました OK", 36,
         {u"Backup", u"完了しました", u"OK"}},
        {"a Latin word touching Japanese", u"Quenlow通知です", 48, {u"Quenlow通", u"知です"}},
        {"a long Latin word stays whole", u"Supercalifragilistic 漢字", 30, {u"Supercalifragilistic", u"漢字"}},
        {"Hangul between syllables", u"백업이 완료되었습니다", 24, {u"백업이", u"완료되었", u"습니다"}},
        {"no break before a full-width per cent", u"100％です", 18, {u"100％", u"です"}},
        {"a header that fits keeps one line", u"新着メール", 30, {u"新着メール"}},
        {"Latin text keeps breaking at spaces only", u"Disk almost-full, again", 60,
         {u"Disk", u"almost-full,", u"again"}},
    };
    sim::Desktop desktop;
    sim::Thread& thread = desktop.AddThread(desktop.AddProcess(u"C:\\Quenlow\\Quenlow.dll"));
    auto form = std::make_unique<Form>(thread.windows(), TopLevelStyle{});
    Label& label = form->AddLabel();
    sim::RecordingCanvas measurer;
    for (const Case& c : cases) {
        label.SetCaption(c.header);
        label.Move(0, 0, static_cast<float>(c.widthPx * 15), 360);
        EXPECT_EQ(label.WrappedLines(measurer), c.lines) << c.name;
        EXPECT_EQ(testing::BodyLines(c.header, c.widthPx), c.lines) << c.name << " (the body)";
    }
}

}  // namespace
}  // namespace ql
