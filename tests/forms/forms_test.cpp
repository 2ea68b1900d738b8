// The forms runtime over the simulated desktop: twips and DPI, rounding,
// property errors, resize events, timers, label wrapping, unloading from
// inside events, painting order and mouse events.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/forms.h"
#include "platform/sim/desktop.h"

namespace ql {
namespace {

using sim::Desktop;

// Drives Form and its child controls on a simulated Desktop, so no real windows, screen or clock
// are involved. A test gives properties in twips, then reads the result twice: through the
// property and through the desktop's own record of the window. Event handlers append to a shared
// log, and the whole sequence is compared at the end, so a missing, extra or misplaced event fails
// alike. The tests step time with Advance and deliver posted messages with RunPending. A DPI other
// than the default is set before the form under test is created.
class FormsTest : public ::testing::Test {
protected:
    Desktop desktop;
    // The initialiser calls into desktop, and members are initialised in declaration order, so
    // desktop has to stay declared above this line.
    sim::Thread& thread = desktop.AddThread(desktop.AddProcess(u"C:\\Quenlow\\Quenlow.dll"));
    std::vector<std::string> log;

    // The form comes back hidden and unsized. Its style colour is the #e0e0e0 that the painting
    // test expects as the first fill, beneath whatever SetBackColor adds.
    std::unique_ptr<Form> MakeForm() {
        TopLevelStyle style;
        style.backColour = 0x00E0E0E0;
        return std::make_unique<Form>(thread.windows(), style);
    }
    // Returns a copy, so a rectangle taken before a change can be compared with one taken after
    // it. The handle must name a window the desktop knows; an unloaded form reports 0, so tests
    // save the handle first.
    Rect PixelsOf(Hwnd h) const { return desktop.Window(h)->bounds; }
};

// Passes only if the call throws AutomationError with both the number and the text. An exception
// of another type is not caught here and reaches the test framework, which fails the test.
template <typename F>
void Expect380(F&& call, const char* what) {
    try {
        call();
        ADD_FAILURE() << what << ": no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.Number(), 380) << what;
        EXPECT_EQ(e.Description(), u"Invalid property value") << what;
    }
}

// Pixels are twips divided by 1440/dpi, with halves going to the even neighbour; reading
// multiplies the stored pixels back. At 120 dpi the factor is 12, so a height of 1230 is 102.5 px,
// becomes 102 and reads as 1224.
TEST_F(FormsTest, TwipsFollowTheScreenDpiAndRoundTiesToEven) {
    enum Property { kLeft, kTop, kWidth, kHeight };
    struct Case {
        int dpiX, dpiY;
        Property property;
        float twips;
        int pixels;      // what the window gets
        float readBack;  // what the property then reads
    };
    // Halves appear with the even neighbour below and above (22.5 to 22, 23.5 to 24), so neither
    // rounding halves up nor rounding them down would pass. The factors 15, 12 and 10 and the half
    // values are exact in a float, which makes these true ties.
    const Case cases[] = {
        {96, 96, kWidth, 5160, 344, 5160},
        {96, 96, kLeft, 337.5f, 22, 330},   // 22.5 px: down to even
        {96, 96, kLeft, 352.5f, 24, 360},   // 23.5 px: up to even
        {96, 96, kWidth, 7.5f, 0, 0},       // 0.5 px
        {96, 96, kHeight, 22.5f, 2, 30},    // 1.5 px
        {96, 96, kTop, -22.5f, -2, -30},
        {120, 120, kWidth, 5160, 430, 5160},
        {120, 120, kLeft, 30, 2, 24},        // 2.5 px
        {120, 120, kTop, 42, 4, 48},         // 3.5 px
        {120, 120, kHeight, 1230, 102, 1224},  // 102.5 px
        {144, 144, kWidth, 5165, 516, 5160},   // 516.5 px
        {96, 120, kWidth, 1230, 82, 1230},     // each axis its own factor
        {96, 120, kHeight, 1230, 102, 1224},
    };
    for (const Case& c : cases) {
        desktop.SetDpi(c.dpiX, c.dpiY);
        auto form = MakeForm();
        // Exact float comparison is fine because 1440 divides evenly by 96, 120 and 144.
        EXPECT_EQ(form->TwipsPerPixelX(), 1440.0f / c.dpiX);
        EXPECT_EQ(form->TwipsPerPixelY(), 1440.0f / c.dpiY);
        const Rect before = PixelsOf(form->hWnd());
        int got = 0;
        float read = 0;
        // Left and width use the horizontal factor, top and height the vertical one. With 96 by
        // 120 dpi the same 1230 twips give 82 px across but 102 px down.
        switch (c.property) {
            case kLeft:
                form->SetLeft(c.twips);
                got = PixelsOf(form->hWnd()).left;
                read = form->Left();
                break;
            case kTop:
                form->SetTop(c.twips);
                got = PixelsOf(form->hWnd()).top;
                read = form->Top();
                break;
            case kWidth:
                form->SetWidth(c.twips);
                got = PixelsOf(form->hWnd()).Width();
                read = form->Width();
                break;
            case kHeight:
                form->SetHeight(c.twips);
                got = PixelsOf(form->hWnd()).Height();
                read = form->Height();
                break;
        }
        EXPECT_EQ(got, c.pixels) << c.dpiX << " dpi, property " << c.property << ", " << c.twips;
        EXPECT_EQ(read, c.readBack) << c.dpiX << " dpi, property " << c.property << ", " << c.twips;
        // A move keeps the size and a resize keeps the position.
        const Rect after = PixelsOf(form->hWnd());
        if (c.property == kLeft || c.property == kTop) {
            EXPECT_EQ(after.Width(), before.Width());
        } else {
            EXPECT_EQ(after.left, before.left);
            EXPECT_EQ(after.top, before.top);
        }
    }

    // Windowed controls read back from their window; drawn ones keep twips.
    desktop.SetDpi(120);
    auto form = MakeForm();
    PictureBox& box = form->AddPictureBox(*form);
    // Each of the four values is rounded by itself: 2, 2, 424 and 96 px. The right edge is
    // therefore 2 + 424 = 426, not the rounding of the summed twips.
    box.Move(30, 30, 5085, 1155);  // 2.5, 2.5, 423.75, 96.25 px
    EXPECT_EQ(desktop.Window(box.ChildWindow()->Handle())->bounds, (Rect{2, 2, 426, 98}));
    EXPECT_EQ(box.Left(), 24);
    // 424 px times 12 is 5088, so the 5085 that was set is not what comes back.
    EXPECT_EQ(box.Width(), 5088);
    EXPECT_EQ(box.Height(), 1152);
    Label& label = box.AddLabel();
    label.Move(30, 30, 5085, 1155);
    EXPECT_EQ(label.Left(), 30);
    EXPECT_EQ(label.Width(), 5085);
    // The label keeps its exact twips and is rounded only when pixels are asked for, with the same
    // result as the windowed box.
    EXPECT_EQ(label.PixelBounds(), (Rect{2, 2, 426, 98}));
    // Points are 1/72 inch: 8.25 * 120 / 72 = 13.75. The font size stays fractional, unlike the
    // geometry.
    EXPECT_EQ(label.PixelFont().sizePx, 13.75f);  // 8.25 pt at 120 dpi
}

// Every object first gets valid values, so the checks after the failed calls can tell an untouched
// property from one that was partly written or reset.
TEST_F(FormsTest, InvalidValuesRaise380AndChangeNothing) {
    auto form = MakeForm();
    form->SetWidth(5160);
    form->SetHeight(1230);
    PictureBox& box = form->AddPictureBox(*form);
    box.Move(30, 30, 300, 300);
    Label& label = box.AddLabel();
    label.Move(840, 30, 3855, 360);
    Timer& timer = form->AddTimer();
    timer.SetInterval(25);

    Expect380([&] { form->SetWidth(-1); }, "form width");
    // -0.5 twips would round to 0 px, so this is refused only if the sign is tested on the twips,
    // before conversion.
    Expect380([&] { form->SetHeight(-0.5f); }, "form height");
    // Only the width is bad here, yet the valid left and top must not be applied either: the box
    // is later still expected at 2,2.
    Expect380([&] { box.Move(0, 0, -15, 15); }, "picture box move");
    Expect380([&] { box.SetHeight(-15); }, "picture box height");
    Expect380([&] { label.Move(1, 2, 3, -4); }, "label move");
    Expect380([&] { label.SetWidth(-1); }, "label width");
    Expect380([&] { timer.SetInterval(-1); }, "interval -1");
    Expect380([&] { timer.SetInterval(65536); }, "interval 65536");
    // The low 32 bits of 2^40 are all zero. Narrowing before the range check would turn it into 0,
    // which is an accepted interval.
    Expect380([&] { timer.SetInterval(std::int64_t{1} << 40); }, "interval 2^40");

    EXPECT_EQ(PixelsOf(form->hWnd()).Width(), 344);
    EXPECT_EQ(PixelsOf(form->hWnd()).Height(), 82);
    EXPECT_EQ(desktop.Window(box.ChildWindow()->Handle())->bounds, (Rect{2, 2, 22, 22}));
    EXPECT_EQ((std::vector<float>{label.Left(), label.Top(), label.Width(), label.Height()}),
              (std::vector<float>{840, 30, 3855, 360}));
    EXPECT_EQ(timer.Interval(), 25u);
    // The running window timer is checked as well as the property, since a refused interval must
    // disturb neither.
    ASSERT_EQ(desktop.Timers(form->hWnd()).size(), 1u);
    EXPECT_EQ(desktop.Timers(form->hWnd())[0].interval, 25u);

    timer.SetInterval(65535);
    EXPECT_EQ(desktop.Timers(form->hWnd())[0].interval, 65535u);
    timer.SetInterval(0);  // accepted, and never fires
    EXPECT_TRUE(desktop.Timers(form->hWnd()).empty());
}

TEST_F(FormsTest, ResizeFiresOnEveryChangeOfSizeAndOnTheFirstShow) {
    auto form = MakeForm();
    form->SetWidth(5160);
    form->SetHeight(1230);
    // The handlers are attached after the first sizing, so those two size changes leave nothing in
    // the log.
    form->onLoad = [&] {
        log.push_back("load");
        form->SetHeight(1500);  // the start-up sets height first, then width
        form->SetWidth(6000);
        form->SetWidth(6000);   // no change: no event
        form->SetLeft(3000);    // a move: no event
    };
    // Reads the size back from the form, so an entry shows what a handler sees at that moment:
    // after SetHeight in the load handler the new height is already there with the old width,
    // 5160x1500.
    form->onResize = [&] {
        log.push_back("resize " + std::to_string(static_cast<int>(form->Width())) + "x" +
                      std::to_string(static_cast<int>(form->Height())));
    };
    form->Show();
    EXPECT_TRUE(form->Visible());
    form->Show();  // already shown: nothing
    form->SetVisible(false);
    form->SetVisible(true);
    // A size change from outside (another pop-up's re-stack) is a resize too;
    // a move of the same size is not.
    thread.os().MoveWindow(form->hWnd(), 10, 10, 500, 100, true);
    thread.os().MoveWindow(form->hWnd(), 20, 20, 500, 100, true);
    // The two resizes after "load" come from inside the load handler. The second 6000x1500 is the
    // first show itself, which fires without a size change; hiding and showing again adds nothing.
    // The last is the outside change: 500 px * 15 = 7500 and 100 * 15 = 1500.
    EXPECT_EQ(log, (std::vector<std::string>{"load", "resize 5160x1500", "resize 6000x1500", "resize 6000x1500",
                                             "resize 7500x1500"}));
    EXPECT_EQ(desktop.EventErrors(), 0);
}

TEST_F(FormsTest, TimersTickFromTheWindowAndStopWhenDisabled) {
    auto form = MakeForm();
    Timer& fast = form->AddTimer();
    Timer& slow = form->AddTimer();
    Timer& never = form->AddTimer();
    fast.SetInterval(25);  // enabled from creation: runs before the form is shown
    // Disabled before its interval is set, so no count is running until SetEnabled(true) at 50.
    slow.SetEnabled(false);
    slow.SetInterval(100);
    never.SetInterval(0);
    fast.onTimer = [&] { log.push_back(std::to_string(desktop.Now()) + " fast"); };
    slow.onTimer = [&] {
        log.push_back(std::to_string(desktop.Now()) + " slow");
        slow.SetEnabled(false);  // from inside its own tick
    };
    never.onTimer = [&] { log.push_back("never"); };
    desktop.Advance(50);
    slow.SetEnabled(true);   // at 50: first tick at 150
    fast.SetEnabled(false);
    desktop.Advance(300);
    fast.SetEnabled(true);
    // Enabled at 350 with the old 25 it would have ticked at 375. The restart moves that to 350 +
    // 40 = 390, and a tick due exactly at the end of an Advance is still delivered.
    fast.SetInterval(40);    // a new interval restarts the count: 390
    desktop.Advance(40);
    EXPECT_EQ(log, (std::vector<std::string>{"25 fast", "50 fast", "150 slow", "390 fast"}));
}

TEST_F(FormsTest, LabelWrapsAtWordsOnlyAndClipsWordsWiderThanALine) {
    // Tahoma 8.25 pt regular at 96 dpi: 11 px, 6 px a character.
    struct Case {
        std::u16string caption;
        int widthPx;
        std::vector<std::u16string> lines;
    };
    // At 6 px a character "Hello world" needs 66 px, so 65 already breaks it. Spaces at a wrap are
    // dropped, both of them in "a  b", while a line that fits keeps its leading and trailing ones.
    // CR LF is one break, but CR CR is two and leaves an empty line.
    const Case cases[] = {
        {u"Hello world", 66, {u"Hello world"}},
        {u"Hello world", 65, {u"Hello", u"world"}},
        {u"Hello world", 30, {u"Hello", u"world"}},
        {u"Hello world", 24, {u"Hello", u"world"}},
        {u"Hi extraordinary day to you", 42, {u"Hi", u"extraordinary", u"day to", u"you"}},
        {u"Supercalifragilistic", 30, {u"Supercalifragilistic"}},
        {u"x yy zzz", 30, {u"x yy", u"zzz"}},
        {u"a  b", 12, {u"a", u"b"}},
        {u"one\r\ntwo\nthree\r\rfive", 600, {u"one", u"two", u"three", u"", u"five"}},
        {u"  lead and trail  ", 600, {u"  lead and trail  "}},
    };
    auto form = MakeForm();
    Label& label = form->AddLabel();
    // Used for measuring only; the drawing below gets its own canvas so that its text holds
    // nothing but the paint calls.
    sim::RecordingCanvas measurer;
    for (const Case& c : cases) {
        label.SetCaption(c.caption);
        // 15 twips are one pixel at 96 dpi, so each case gets exactly its width in pixels.
        label.Move(0, 0, static_cast<float>(c.widthPx * 15), 360);
        EXPECT_EQ(label.WrappedLines(measurer), c.lines) << c.widthPx;
    }
    // A very long word stays one line, found without measuring all of it.
    label.SetCaption(std::u16string(200000, u'w') + u" end");
    label.Move(0, 0, 60 * 15, 360);
    EXPECT_EQ(label.WrappedLines(measurer), (std::vector<std::u16string>{std::u16string(200000, u'w'), u"end"}));

    // Drawn, the word wider than the label is clipped at the label's edge:
    // its first line is the whole word, inside a clip of the label's box.
    label.SetCaption(u"Supercalifragilistic day");
    label.Move(15 * 10, 15 * 5, 15 * 30, 360);
    sim::RecordingCanvas canvas;
    label.Paint(canvas);
    // The long word is 20 * 6 = 120 px in a 30 px box and is still sent whole; the clip does the
    // cutting. The second line lies 11 px lower, the pixel size of the font.
    EXPECT_EQ(canvas.Text(),
              "clip 10,5 30x24\n"
              "text 10,14 \"Supercalifragilistic\" Tahoma 11px 400 #000000\n"
              "text 10,25 \"day\" Tahoma 11px 400 #000000\n"
              "unclip\n");
}

// An owner that keeps itself alive through its form, as the pop-up does.
struct Owner {
    std::unique_ptr<Form> form;
    // These pointers are borrowed from the controls the form hands out and do not own them. They
    // are of use only while the form exists.
    Timer* timer = nullptr;
    Image* image = nullptr;
    PictureBox* box = nullptr;
};

// The form holds its owner and the owner holds the form, a cycle that unloading has to break. It
// may break only once the running event has returned, or the handler would go on in a destroyed
// object.
TEST_F(FormsTest, UnloadFromInsideItsOwnEventsReleasesTheOwnerAfterwards) {
    const long baseline = Form::LiveCount();
    enum Trigger { kTimerTick, kImageClick, kCloseMessage };
    for (Trigger trigger : {kTimerTick, kImageClick, kCloseMessage}) {
        log.clear();
        auto owner = std::make_shared<Owner>();
        std::weak_ptr<Owner> watch = owner;
        owner->form = MakeForm();
        Form& form = *owner->form;
        form.SetWidth(5160);
        form.SetHeight(1230);
        owner->box = &form.AddPictureBox(form);
        owner->box->Move(30, 30, 5100, 1170);
        owner->image = &owner->box->AddImage();
        owner->image->Move(4770, 30, 240, 240);
        owner->timer = &form.AddTimer();
        owner->timer->SetEnabled(trigger == kTimerTick);
        owner->timer->SetInterval(25);
        // The handlers capture a plain pointer. A shared_ptr captured there would be stored inside
        // the owner's own form and be a further reference, blurring what the keep-alive alone
        // does.
        Owner* raw = owner.get();
        // One lambda serves both the timer and the click. The lines after Unload go through raw on
        // purpose: they are valid only because the owner outlives the event.
        auto unloadHere = [&, raw] {
            raw->form->Unload();
            // The unload is done, yet the owner lives until the event ends.
            log.push_back(watch.expired() ? "owner gone inside" : "owner alive inside");
            log.push_back(raw->form->Unloaded() ? "unloaded" : "loaded");
        };
        owner->timer->onTimer = unloadHere;
        owner->image->onClick = unloadHere;
        form.onUnload = [&](std::int16_t& cancel) {
            log.push_back("unload");
            cancel = 0;
        };
        form.SetKeepAlive(owner);
        form.Show();
        // Both handles are saved now, because form and box are gone by the time the desktop is
        // asked whether their windows were destroyed.
        const Hwnd hwnd = form.hWnd();
        const Hwnd boxHwnd = owner->box->ChildWindow()->Handle();
        EXPECT_EQ(Form::LiveCount(), baseline + 1);
        owner.reset();  // only the form keeps it now
        ASSERT_FALSE(watch.expired());

        switch (trigger) {
            case kTimerTick: desktop.Advance(25); break;
            // The point is in the box's pixels. The image starts at 4770 / 15 = 318 and 30 / 15 =
            // 2 and is 16 px square, so 320,5 falls inside it.
            case kImageClick: desktop.ClickWindow(boxHwnd, 320, 5); break;
            case kCloseMessage:
                // By default a close request unloads.
                thread.os().PostMessageA(hwnd, kWmClose, 0, 0);
                desktop.RunPending();
                break;
        }
        // A close message runs neither the timer nor the click handler, so only the unload event
        // itself is logged.
        if (trigger == kCloseMessage)
            EXPECT_EQ(log, (std::vector<std::string>{"unload"}));
        else
            EXPECT_EQ(log, (std::vector<std::string>{"unload", "owner alive inside", "unloaded"})) << trigger;
        EXPECT_TRUE(watch.expired()) << trigger;
        EXPECT_TRUE(desktop.Window(hwnd)->destroyed);
        EXPECT_TRUE(desktop.Window(boxHwnd)->destroyed);
        EXPECT_EQ(desktop.LiveTimerCount(), 0);
        EXPECT_EQ(Form::LiveCount(), baseline);
        EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
    }
}

TEST_F(FormsTest, CancelledUnloadAndCloseHandlerKeepTheForm) {
    auto form = MakeForm();
    form->SetWidth(3000);
    int unloads = 0;
    // Calling Unload from its own event must return without raising the event again; otherwise
    // this handler would recurse and the count would pass 1. The nonzero cancel then keeps window
    // and form.
    form->onUnload = [&](std::int16_t& cancel) {
        ++unloads;
        form->Unload();  // a nested unload is ignored
        cancel = -1;
    };
    form->Show();
    form->Unload();
    EXPECT_EQ(unloads, 1);
    EXPECT_FALSE(form->Unloaded());
    EXPECT_FALSE(desktop.Window(form->hWnd())->destroyed);

    int closes = 0;
    // With this handler set, a close request calls it in place of the default unload, which is why
    // the unload count stays at 1.
    form->onCloseRequest = [&] { ++closes; };
    thread.os().PostMessageA(form->hWnd(), kWmClose, 0, 0);
    desktop.RunPending();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(unloads, 1);

    // Removing the handler removes the cancel, so the next Unload goes through.
    form->onUnload = nullptr;
    const Hwnd hwnd = form->hWnd();
    form->Unload();
    EXPECT_TRUE(form->Unloaded());
    EXPECT_TRUE(desktop.Window(hwnd)->destroyed);
    EXPECT_EQ(form->hWnd(), 0);
    // Geometry still reads what the window last had.
    form->SetWidth(9000);
    // The width set after the unload is dropped without an error, and the last real value, 3000,
    // remains.
    EXPECT_EQ(form->Width(), 3000);
}

TEST_F(FormsTest, LiveCountCountsFormsWhoseWindowExists) {
    // The count is shared by all forms in the process, so it is compared with its value at the
    // start and not with zero.
    const long baseline = Form::LiveCount();
    auto first = MakeForm();
    auto second = MakeForm();
    EXPECT_EQ(Form::LiveCount(), baseline + 2);
    first->Unload();
    EXPECT_EQ(Form::LiveCount(), baseline + 1);
    first.reset();  // already unloaded: no second decrement
    EXPECT_EQ(Form::LiveCount(), baseline + 1);
    second.reset();  // destroyed without an unload
    EXPECT_EQ(Form::LiveCount(), baseline);
}

// A window paints its own background and drawn controls first and its child windows afterwards.
// The hosted control is added to the box before the images and the label, yet comes last in the
// expected text.
TEST_F(FormsTest, DrawnControlsPaintInCreationOrderBeneathWindowedOnes) {
    auto form = MakeForm();
    form->SetWidth(5160);
    form->SetHeight(1230);
    form->SetBackColor(0x00FFFFFF);
    PictureBox& box = form->AddPictureBox(*form);
    box.Move(30, 30, 5100, 1170);
    box.SetBackColor(0x80000005);
    HostedControl& hosted = form->AddHostedControl(box);
    hosted.Move(840, 480, 4095, 555);
    Image& icon = box.AddImage();
    icon.Move(30, 120, 720, 720);
    // The pixel vector holds width times height entries. 720 twips are 48 px, an exact fit, so
    // this picture is drawn without a clip.
    icon.SetPicture(Bitmap{48, 48, std::vector<std::uint32_t>(48 * 48, 0xFF000000u)});
    Label& header = box.AddLabel();
    header.Move(840, 30, 1800, 360);  // 120 px: 17 characters of bold text a line
    header.SetFont(u"Tahoma", 8.25f, 700, 0);
    header.SetCaption(u"A header that wraps over three lines and more");
    Image& exit = box.AddImage();
    exit.Move(4770, 30, 240, 240);
    exit.SetPicture(Bitmap{16, 16, std::vector<std::uint32_t>(16 * 16, 0xFF0000FFu)});
    Image& tiny = box.AddImage();  // smaller than its picture: cut at its edges
    tiny.Move(0, 0, 150, 150);
    tiny.SetPicture(Bitmap{16, 16, std::vector<std::uint32_t>(16 * 16, 0xFF0000FFu)});
    Shape& border = form->AddShape();  // on the form: beneath the picture box
    border.Move(20, 20, 5145, 1215);
    border.SetBorderWidth(2);
    // The low byte is red and the high one blue, so 0x00FF8080 is painted as #8080ff.
    border.SetBorderColor(0x00FF8080);
    Shape& hidden = form->AddShape();
    hidden.Move(0, 0, 150, 150);
    hidden.SetVisible(false);

    // Positions are relative to the form, so a child's offset is added to its parent's: the hosted
    // control is at 2 + 840 / 15 = 58 across and 2 + 480 / 15 = 34 down. The header's third line
    // is sent although three lines exceed its 24 px; the clip cuts it. The hidden shape adds no
    // line.
    const std::string expected =
        "window QuenlowForm 0,0 344x82\n"
        "fill 0,0 344x82 #e0e0e0\n"
        "fill 0,0 344x82 #ffffff\n"
        "frame 1,1 343x81 #8080ff pen 2\n"
        "window QuenlowChild 2,2 340x78\n"
        "fill 2,2 340x78 #ffffff\n"
        "fill 2,2 340x78 #ffffff\n"
        "bitmap 4,10 48x48\n"
        "clip 58,4 120x24\n"
        "text 58,13 \"A header that\" Tahoma 11px 700 #000000\n"
        "text 58,24 \"wraps over three\" Tahoma 11px 700 #000000\n"
        "text 58,35 \"lines and more\" Tahoma 11px 700 #000000\n"
        "unclip\n"
        "bitmap 320,4 16x16\n"
        "clip 2,2 10x10\n"
        "bitmap 2,2 16x16\n"
        "unclip\n"
        "window QuenlowChild 58,34 273x37\n"
        "fill 58,34 273x37 #ffffff\n";
    EXPECT_EQ(desktop.PaintText(form->hWnd()), expected);
    EXPECT_EQ(desktop.EventErrors(), 0) << desktop.LastEventError();
}

TEST_F(FormsTest, ImageMouseEventsCarryTwipsAndClicksNeedPressAndReleaseOnIt) {
    desktop.SetDpi(120);
    auto form = MakeForm();
    form->SetWidth(5160);
    form->SetHeight(1230);
    form->SetLeft(12000);  // 1000 px
    form->SetTop(6000);    // 500 px
    PictureBox& box = form->AddPictureBox(*form);
    box.Move(24, 24, 5088, 1152);  // 2 px in
    Image& exit = box.AddImage();
    exit.Move(4776, 24, 240, 240);  // 398, 2 px; 20 x 20 px
    Label& above = box.AddLabel();  // created later: lies above the image
    // The label starts 12 px down the box and the image 2 px, so the label covers the image from
    // its row 10 on. Row 15, used below, belongs to the label.
    above.Move(4776, 144, 240, 120);  // covers the image's lower half
    exit.onMouseMove = [&](int button, int shift, float x, float y) {
        log.push_back("move " + std::to_string(button) + " " + std::to_string(shift) + " " +
                      std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    };
    exit.onClick = [&] { log.push_back("click"); };
    form->Show();
    // Form, box and image offsets simply add up, with no border or caption to allow for.
    const int x0 = 1000 + 2 + 398, y0 = 500 + 2 + 2;  // the image's top-left on screen

    desktop.MouseMove(x0 + 3, y0 + 4);
    desktop.MouseMove(x0 + 3, y0 + 15);  // over the label: not the image's
    desktop.Click(x0 + 1, y0 + 1);
    desktop.MouseDown(MouseButton::Left, x0 + 1, y0 + 1);
    desktop.MouseMove(x0 + 30, y0 + 1);  // dragged off: still the image's
    desktop.MouseUp(MouseButton::Left, x0 + 30, y0 + 1);  // released elsewhere: no click
    // Coordinates are twips from the image's corner: 3 and 4 px at 12 twips are 36,48. Click first
    // reports a move to its point, and the press at that same point adds no other. The drag reads
    // 30 * 12 = 360, beyond the image's 240, with button 1 held.
    EXPECT_EQ(log, (std::vector<std::string>{"move 0 0 36,48", "move 0 0 12,12", "click", "move 1 0 360,12"}));
}

}  // namespace
}  // namespace ql
