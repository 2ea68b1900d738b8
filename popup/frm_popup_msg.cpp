#include "popup/frm_popup_msg.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <initializer_list>
#include <new>

#include "desktop/geometry.h"
#include "desktop/numeric.h"
#include "desktop/registry.h"
#include "desktop/restack.h"
#include "htmlview/ascii.h"
#include "htmlview/view/clean.h"
#include "htmlview/dom.h"
#include "platform/error.h"
#include "popup/link_policy.h"
#include "platform/trace.h"

namespace ql {
namespace {

constexpr float kSmallestHeight = 1230.0f;
constexpr float kSmallestWidth = 5160.0f;
constexpr std::int32_t kDisplayTimeUnitMs = 1000;
constexpr std::int16_t kNoIcon = 99;
constexpr std::uint32_t kStartupPauseMs = 100;
// The crowded case's nudge of the older pop-ups, pixels.
constexpr std::int32_t kMoveDownNudgePx = 10;
// The older pop-ups a crowded start-up keeps.
constexpr std::int32_t kOlderPopupsKept = kMostPopupsOnScreen - 1;
// Moves and z-order changes of any pop-up, whichever thread owns it: never
// the focus, and never a wait for a thread that may not be dispatching.
constexpr std::uint32_t kSwpOtherWindow = kSwpNoActivate | kSwpAsyncWindowPos;

struct IconKey {
    std::int16_t code;
    const char16_t* key;
    const char* picture;
};
// A code without a row, such as 0, keeps the GuardBlock picture that CreateControls puts into
// imgIcon.
constexpr std::array<IconKey, 8> kIconKeys{{
    {1, u"Critical", "Critical"},
    {2, u"Exclamation", "Exclamation"},
    {3, u"Information", "Information"},
    {4, u"Question", "Question"},
    {5, u"GuardBlock", "GuardBlock"},
    {6, u"Mail", "Mail"},
    {7, u"RSSFeeds", "RSSFeeds"},
    {8, u"Close", "Close"},
}};

// The pictures carry the image list's mask colour where they are clear.
constexpr std::uint32_t kMaskColour = 0x00C0C0C0;

Bitmap MaskedPicture(WindowSystem& windows, std::string_view name) {
    Bitmap picture = windows.LoadPicture(name);
    // The test ignores the top byte, but a match clears all four: 0xFFC0C0C0 masks to 0x00C0C0C0
    // and becomes 0.
    for (std::uint32_t& pixel : picture.pixels)
        if ((pixel & 0x00FFFFFFu) == kMaskColour) pixel = 0;
    return picture;
}

std::u16string Decimal(std::int32_t value) {
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

char16_t FoldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + u'a');
    return c;
}

std::int32_t NextPopupNumber() {
    // Positive and never 0, also once the count has gone round.
    static std::atomic<std::uint32_t> last{0};
    std::uint32_t n;
    do n = (last.fetch_add(1) + 1) & 0x7FFFFFFFu;
    while (n == 0);
    return static_cast<std::int32_t>(n);
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view needle) {
    if (needle.size() > text.size()) return false;
    // Tries each start position where the needle still fits. For "javascript:VOID(0)" and "void("
    // it succeeds at i = 11; an empty needle is found at once.
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && FoldCase(text[i + k]) == FoldCase(needle[k])) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<FrmPopupMsg> FrmPopupMsg::Popup(ThreadContext& context, std::weak_ptr<PopupEvents> events) noexcept {
    try {
        auto popup = std::make_shared<FrmPopupMsg>(context);
        popup->events_ = std::move(events);
        // The pop-up keeps itself alive until it unloads; nothing else holds it.
        popup->form_->SetKeepAlive(popup);
        popup->form_->Show();
        return popup;
    } catch (...) {
        TraceFailure("create and show");
        return nullptr;
    }
}

FrmPopupMsg::FrmPopupMsg(ThreadContext& context)
    : context_(context), os_(context.os), number_(NextPopupNumber()) {
    TopLevelStyle style;
    style.showInTaskbar = false;
    style.backColour = kDesignBackColour;
    form_ = std::make_unique<Form>(context.windows, style);
    CreateControls();
}

FrmPopupMsg::~FrmPopupMsg() {
    LeaveRisingCount();
    ReleaseDocument();
    LeaveThreadCount();
}

bool FrmPopupMsg::LeaveRisingCount() {
    if (!countedRising_) return false;
    countedRising_ = false;
    return --context_.restack.risingPopups == 0;
}

void FrmPopupMsg::LeaveThreadCount() {
    if (!counted_) return;
    counted_ = false;
    // The watch ends with the thread's last pop-up, before the module may
    // be unloaded.
    ReStackState& memo = context_.restack;
    if (--memo.livePopups == 0 && memo.watching) {
        os_.WatchDesktop(false);
        memo.watching = false;
        memo.valid = false;
    }
}

void FrmPopupMsg::CreateControls() {
    Form& f = *form_;
    f.SetSize(kDesignWidth, kDesignHeight);
    f.SetIcon(MaskedPicture(context_.windows, "WindowIcon"));

    picBG = &f.AddPictureBox(f);
    picBG->Move(30, 30, 5085, 1155);
    picBG->SetBackColor(0x80000005);
    picBG->SetForeColor(0x80000008);

    rmpHTMLHost = &f.AddHostedControl(*picBG);
    rmpHTMLHost->Move(840, 480, 4095, 615);
    rmpHTML = std::make_unique<HtmlView>(os_, context_.windows, *rmpHTMLHost);

    tmrClose = &f.AddTimer();
    tmrClose->SetEnabled(false);
    tmrClose->SetInterval(3000);
    tmrMove = &f.AddTimer();
    tmrMove->SetEnabled(false);
    tmrMove->SetInterval(kReStackTickMs);
    tmrDisplay = &f.AddTimer();
    tmrDisplay->SetInterval(kSlideInTickMs);
    tmrDisplay->SetEnabled(true);
    tmrMoveDown = &f.AddTimer();
    tmrMoveDown->SetEnabled(false);
    tmrMoveDown->SetInterval(kMoveDownTickMs);

    for (const IconKey& icon : kIconKeys) imglstIcons.Add(icon.key, MaskedPicture(context_.windows, icon.picture));

    imgIcon = &picBG->AddImage();
    imgIcon->Move(30, 120, 720, 720);
    imgIcon->SetPicture(imglstIcons.Picture(u"GuardBlock"));

    lblHeader = &picBG->AddLabel();
    lblHeader->Move(840, 30, 3855, 360);
    lblHeader->SetFont(u"Tahoma", 8.25f, 700, 0);
    lblHeader->SetCaption(u"Header");

    imgExit = &picBG->AddImage();
    imgExit->Move(4770, 30, 240, 240);
    imgExit->SetPicture(MaskedPicture(context_.windows, "Exit"));

    shpBorder = &f.AddShape();
    shpBorder->Move(20, 20, 5145, 1215);
    shpBorder->SetBorderWidth(2);
    shpBorder->SetBorderColor(kBorderColour);

    // The form and its controls die with this object, so their handlers may
    // hold it by plain pointer; the document's handlers outlive it and hold
    // it weakly.
    f.onLoad = [this] { Form_Load(); };
    f.onResize = [this] { Form_Resize(); };
    f.onUnload = [this](std::int16_t& cancel) { Form_Unload(cancel); };
    tmrDisplay->onTimer = [this] { tmrDisplay_Timer(); };
    tmrMove->onTimer = [this] { tmrMove_Timer(); };
    tmrMoveDown->onTimer = [this] { tmrMoveDown_Timer(); };
    tmrClose->onTimer = [this] { tmrClose_Timer(); };
    imgExit->onClick = [this] { imgExit_Click(); };
    imgExit->onMouseMove = [this](int b, int s, float x, float y) { imgExit_MouseMove(b, s, x, y); };
    rmpHTML->onLinkClicked = [this](std::u16string& a, std::u16string& f2, std::int32_t& fl) {
        rmpHTML_LinkClicked(a, f2, fl);
    };
    // The tooltip says where a click goes, as the link policy decides it.
    rmpHTML->linkToolTip = [this](const std::u16string& a) { return LinkToolTip(a, os_); };
    rmpHTML->onClick = [this] { rmpHTML_Click(); };
    f.onAccessibleInfo = [this](AccessibleInfo& info) { DescribeForScreenReaders(info); };
    f.showGate = [this](const std::function<void()>& show) { ShowWithinLimit(show); };
}

namespace {

// Counts the visible windows titled with the tag, one window left out.
class VisiblePopupCounter final : public IEnumWindowsSink {
public:
    VisiblePopupCounter(Os& os, Hwnd self) : os_(os), self_(self) {}
    void EnumWindow(Hwnd hWnd, std::int16_t&) override {
        ++windows;
        if (hWnd == self_ || !os_.IsWindowVisible(hWnd)) return;
        if (IsPopupTitle(GetWindowTitle(os_, hWnd))) ++visible;
    }
    std::int32_t Identifier() override { return self_; }
    long windows = 0;
    std::int32_t visible = 0;

private:
    Os& os_;
    Hwnd self_;
};

}  // namespace

void FrmPopupMsg::ShowWithinLimit(const std::function<void()>& show) {
    // A window without the tag (its start-up stopped before it) takes no
    // slot and is shown as it is.
    if (!IsPopupTitle(form_->Caption())) {
        show();
        return;
    }
    // Pop-ups of many threads and processes may become visible at the same
    // moment, each having counted the others before they showed: the count
    // and the show happen under one lock of the whole session, so that no
    // more than the limit are ever visible. One that finds the corner full
    // stays hidden; its slide-in asks again on its next tick, once the
    // oldest have gone. Pop-ups that never go (a host that hangs, or
    // ignores the close message) must not swallow every later message: past
    // a bound of waiting, it shows all the same.
    const std::uint64_t now = os_.TickCount();
    if (!slotRefusedSince_) slotRefusedSince_ = now;
    const bool waitedLongEnough = now - *slotRefusedSince_ >= kLongestWaitForASlotMs;
    if (!os_.LockPopupSlots()) {
        if (waitedLongEnough) show();
        return;
    }
    try {
        VisiblePopupCounter counter(os_, form_->hWnd());
        EnumerateWindows(os_, context_.enumeration, counter);
        // An enumeration refused (one runs already on this thread) saw nothing.
        if ((counter.windows > 0 && counter.visible < kMostPopupsOnScreen) || waitedLongEnough) show();
    } catch (...) {
        TraceFailure("count");
    }
    os_.UnlockPopupSlots();
}

// ---------------------------------------------------------------------------
// Screen readers

namespace {

// Text with every run of white space made one space, trimmed.
std::u16string CollapseWhiteSpace(std::u16string_view text) {
    std::u16string out;
    bool space = false;
    for (char16_t c : text) {
        if (html::IsAsciiWhitespace(c) || c == 0xA0) {
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(u' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

bool IsOneOf(const std::u16string& name, std::initializer_list<std::u16string_view> names) {
    for (std::u16string_view n : names)
        if (name == n) return true;
    return false;
}

// The body as a reader says it: its text, without what is never shown
// (scripts, style sheets), with a break between blocks and lines.
std::u16string PlainText(const html::Element& body) {
    std::u16string text;
    const html::Node* root = &body;
    const html::Node* node = root->firstChild();
    while (node) {
        bool descend = true;
        if (const html::Text* t = node->AsText()) {
            text += t->data();
        } else if (const html::Element* e = node->AsElement()) {
            const std::u16string& name = e->localName();
            if (IsOneOf(name, {u"script", u"style", u"template", u"noscript"})) descend = false;
            if (IsOneOf(name, {u"br", u"p", u"div", u"li", u"tr", u"td", u"th", u"h1", u"h2", u"h3", u"h4",
                               u"h5", u"h6", u"table", u"ul", u"ol", u"blockquote", u"pre", u"hr"}))
                text.push_back(u' ');
        } else {
            descend = false;
        }
        if (descend && node->firstChild()) {
            node = node->firstChild();
            continue;
        }
        while (node != root && !node->nextSibling()) node = node->parent();
        node = node == root ? nullptr : node->nextSibling();
    }
    return CollapseWhiteSpace(text);
}

}  // namespace

void FrmPopupMsg::DescribeForScreenReaders(AccessibleInfo& info) {
    // The window's title is the tag other pop-ups find each other by; what
    // a screen reader says is the header and the body.
    info.name = lblHeader ? lblHeader->Caption() : std::u16string();
    Skipping("body text", [&] {
        if (objDoc)
            if (html::Element* body = objDoc->body()) info.description = PlainText(*body);
    });
    Skipping("close button", [&] {
        if (!imgExit || !imgExit->Visible() || !picBG) return;
        const Form& f = *form_;
        const Rect b = imgExit->PixelBounds();
        const int dx = static_cast<int>(std::lround(f.TwipsToPixelsX(picBG->Left())));
        const int dy = static_cast<int>(std::lround(f.TwipsToPixelsY(picBG->Top())));
        info.hasButton = true;
        info.buttonName = u"Close";
        info.button = {b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
    });
}

// ---------------------------------------------------------------------------
// Layout

void FrmPopupMsg::Form_Resize() {
    const float W = form_->Width();
    const float H = form_->Height();
    const std::int16_t I = context_.settings.Icon;
    const bool noIcon = I == kNoIcon;

    Skipping("shpBorder.Move", [&] { shpBorder->Move(20, 20, W - 15, H - 15); });
    Skipping("picBG.Move", [&] { picBG->Move(30, 30, W - 60, H - 60); });
    const float Wp = picBG->Width();
    const float Hp = picBG->Height();
    Skipping("lblHeader.Move", [&] {
        const float left[2] = {840, 30};
        const float width[2] = {Wp - 1245, Wp - 315};
        lblHeader->Move(left[noIcon], lblHeader->Top(), width[noIcon], 360);
    });
    Skipping("rmpHTML extender", [&] {
        const float left[2] = {840, 30};
        const float width[2] = {Wp - 1005, Wp - 75};
        rmpHTML->SetExtenderLeft(left[noIcon]);
        rmpHTML->SetExtenderHeight(Hp - 615);
        rmpHTML->SetExtenderWidth(width[noIcon]);
    });
    Skipping("imgExit.Left", [&] { imgExit->SetLeft(Wp - 330); });
}

void FrmPopupMsg::imgExit_MouseMove(int, int, float, float) {
    Skipping("SetCursor", [&] { os_.SetCursor(os_.LoadCursorA(kIdcHand)); });
}

// ---------------------------------------------------------------------------
// Start-up

void FrmPopupMsg::Form_Load() {
    if (!counted_) {
        counted_ = true;
        ++context_.restack.livePopups;
    }
    // The step under way, named in the trace when it fails.
    std::string_view step = "begin";
    try {
        RunStartup(step);
    } catch (const AutomationError& e) {
        TraceFailure(step);
        ShowStartupError(e.Number(), e.Description());
    } catch (const std::bad_alloc&) {
        TraceFailure(step);
        ShowStartupError(7, u"Out of memory");
    } catch (...) {
        TraceFailure(step);
        ShowStartupError(51, u"Internal error");
    }
    Skipping("read back Top", [&] { slideTop_ = form_->Top(); });
    // A start-up that stopped before it placed the pop-up leaves it where
    // the system put the new window: its slide-in ends where it stands
    // instead of climbing to a target that was never computed.
    if (!placed_) Skipping("stand unplaced", [&] { lngTargetTop = RoundToInt32(form_->Top()); });
    startupReturned_ = true;
}

// A body is cut to what the 32-bit DLL can always hold beside its host:
// its text to kMaxBodyUnits, and each of its two documents (the scratch
// document of the cleaning and the view's) to kMaxDocumentStorage, which
// bounds the styles and boxes made of them too. A cut body starts with a
// mark that says so, in sight before any scrolling, which the body's own
// style cannot hide.
void FrmPopupMsg::PutBody(const std::u16string& body) {
    std::size_t units = std::min(body.size(), kMaxBodyUnits);
    // Never half a surrogate pair.
    if (units < body.size() && units > 0 && body[units - 1] >= 0xD800 && body[units - 1] <= 0xDBFF) --units;
    bool cut = units < body.size();
    const std::u16string cleaned =
        CleanBodyHtml(os_, units < body.size() ? body.substr(0, units) : body, kMaxDocumentStorage, &cut);
    std::shared_ptr<html::Document> view = rmpHTML->get_htmlDocument();
    if (view) view->LimitStorage(kMaxDocumentStorage);
    rmpHTML->put_bodyHTML(cleaned);
    if (!view) return;
    cut = cut || view->StorageCut();
    view->LimitStorage(0);
    html::Element* target = view->body();
    if (!cut || !target) return;
    auto mark = view->CreateElement(u"div");
    mark->setAttribute(u"style", std::u16string(kCutMarkStyle));
    mark->appendChild(view->CreateTextNode(kCutMarkText));
    target->insertBefore(std::move(mark), target->firstChild());
}

void FrmPopupMsg::ShowStartupError(std::int32_t number, const std::u16string& description) {
    const std::u16string text = u"Error No.: " + Decimal(number) + u"\r\nError Desc.: " + description +
                                u"\r\nError Source: Form_Load";
    // The box opens on the screen of its owner, which stands where the
    // system put it (read, it goes there) unless start-up placed it already.
    Skipping("error box", [&] {
        (void)form_->Left();
        os_.MessageBox(form_->hWnd(), text, u"Error", kMbIconStop);
    });
}

std::u16string FrmPopupMsg::StyleSheetAddress(std::u16string_view modulePath) {
    const std::size_t slash = modulePath.find_last_of(u'\\');
    std::u16string folder(slash == std::u16string_view::npos ? std::u16string_view{}
                                                               : modulePath.substr(0, slash));
    for (char16_t& c : folder)
        if (c == u'\\') c = u'/';
    return u"file:///" + folder + u"/Pelmark.css";
}

// Each step names itself in `step` before it runs, for the trace and the
// error box.
void FrmPopupMsg::RunStartup(std::string_view& step) {
    PrepareForm(step);
    LoadView(step);
    TakePlace(step);
    FinishLook(step);
}

// The form's colour, the slide-in's start, its caption and timer, and its
// size within the work area.
void FrmPopupMsg::PrepareForm(std::string_view& step) {
    PopupSettings& settings = context_.settings;
    Form& f = *form_;

    step = "white background";
    f.SetBackColor(0x00FFFFFF);
    step = "pause";
    os_.Sleep(kStartupPauseMs);
    // From here on no pop-up of this thread re-stacks until a slide-in ends.
    step = "start of slide-in";
    context_.registry.WindowIndex = -1;
    context_.SlideInActive = kTrue;
    if (!countedRising_) {
        countedRising_ = true;
        ++context_.restack.risingPopups;
    }
    step = "header caption";
    lblHeader->SetCaption(settings.Header);
    // The timer refuses what it cannot hold (above 65,535 ms); it stays off
    // until the slide-in ends.
    step = "display time";
    tmrClose->SetInterval(CheckedMul32(settings.DisplayTimeSeconds, kDisplayTimeUnitMs));
    // A size below the design size is raised, and the raised value is what
    // the thread's later pop-ups read.
    step = "height";
    if (settings.PopupHeight != 0) {
        if (settings.PopupHeight < kSmallestHeight) settings.PopupHeight = static_cast<std::int32_t>(kSmallestHeight);
        f.SetHeight(static_cast<float>(settings.PopupHeight));
    }
    step = "width";
    if (settings.PopupWidth != 0) {
        if (settings.PopupWidth < kSmallestWidth) settings.PopupWidth = static_cast<std::int32_t>(kSmallestWidth);
        f.SetWidth(static_cast<float>(settings.PopupWidth));
    }
    step = "work area";
    GetWorkArea(intWorkLeft, intWorkTop, intWorkWidth, intWorkHeight);
    // Never larger than the work area, so that all of it, the close image
    // included, can be on screen. The settings keep what the host wrote.
    step = "size within the work area";
    if (intWorkHeight > 0 && f.Height() > intWorkHeight) f.SetHeight(static_cast<float>(intWorkHeight));
    if (intWorkWidth > 0 && f.Width() > intWorkWidth) f.SetWidth(static_cast<float>(intWorkWidth));
}

// The view: options, style sheet, the cleaned body (whose wait runs the
// thread's messages), then its document and window with their events.
void FrmPopupMsg::LoadView(std::string_view& step) {
    step = "view options";
    rmpHTML->put_optionSwitch(true);
    step = "style sheet";
    rmpHTML->put_styleSheetURL(StyleSheetAddress(os_.ModulePath()));
    step = "body";
    PutBody(context_.settings.Body);
    step = "document";
    objDoc = rmpHTML->get_htmlDocument();
    if (!objDoc) throw ObjectRequiredError();
    {
        std::weak_ptr<FrmPopupMsg> self = weak_from_this();
        objDoc->onbeforeactivate = [self] {
            auto popup = self.lock();
            return popup ? popup->objDoc_OnBeforeActivate() : false;
        };
    }
    objDoc_OnBeforeActivate();
    step = "document window";
    objWind = objDoc->parentWindow();
    if (!objWind) throw ObjectRequiredError();
    {
        std::weak_ptr<FrmPopupMsg> self = weak_from_this();
        objWind->onerror = [self](const std::u16string& d, const std::u16string& u, std::int32_t l) {
            if (auto popup = self.lock()) popup->objWind_OnError(d, u, l);
        };
    }
}

// The pop-ups already on the desktop; this one's title is not tagged yet,
// so it never counts itself. Once tagged, other pop-ups see this one.
void FrmPopupMsg::TakePlace(std::string_view& step) {
    step = "pop-up list";
    RefreshRegistry();
    UpdateArrayCount(context_.registry, u"strWindow");

    step = "placement";
    const std::int32_t others = context_.registry.WindowCount;
    if (others == -1)
        PlaceAlone();
    else if (others <= 2)
        PlaceAboveOthers();
    else
        PlaceCrowded();
    placed_ = true;

    step = "title tag";
    form_->SetCaption(TitleTag(os_));
    context_.restack.valid = false;  // a new slot on this thread
}

// Its icon, transparency and place in the z-order; hidden until Popup
// shows it.
void FrmPopupMsg::FinishLook(std::string_view& step) {
    step = "icon";
    const std::int16_t icon = context_.settings.Icon;
    for (const IconKey& k : kIconKeys)
        if (k.code == icon) imgIcon->SetPicture(imglstIcons.Picture(k.key));
    if (icon == kNoIcon) imgIcon->SetVisible(false);

    step = "transparency";
    SetTransparency(context_.settings.TransparencyLevel);
    // Top of its z-order band, not yet top-most: it rises from behind the
    // newest older pop-up.
    step = "z-order";
    os_.SetWindowPos(form_->hWnd(), kHwndTop, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
    // Behind them in the z-order is not enough where the window system
    // stacks a newly shown window above all others (Wine's X11 driver
    // without a window manager): it is shown only where it stands clear.
    ShowOnlyWhatStandsClear();
    // Popup shows it once start-up has returned.
    step = "hidden";
    form_->SetVisible(false);
}

void FrmPopupMsg::RefreshRegistry() {
    // A nested start-up during the body's wait may have left its own index:
    // a refresh always starts from an empty list.
    context_.registry.WindowIndex = -1;
    context_.registry.strWindow.clear();
    EnumerateWindows(os_, context_.enumeration, *this);
}

// Left, then the Top that the placement computes, in one move of the
// window: a failure while computing Top leaves Left set, as two
// assignments in a row would.
template <typename ComputeTop>
void FrmPopupMsg::PlaceLeftThenTop(float left, ComputeTop computeTop) {
    Form& f = *form_;
    float top = 0;
    try {
        top = computeTop();
    } catch (...) {
        f.SetLeft(left);
        throw;
    }
    f.MoveTo(left, top);
}

void FrmPopupMsg::PlaceAlone() {
    Form& f = *form_;
    GetWorkArea(intWorkLeft, intWorkTop, intWorkWidth, intWorkHeight);
    PlaceLeftThenTop(intWorkWidth - f.Width(), [&] {
        lngTargetTop = RoundToInt32(intWorkHeight - f.Height());
        lngTargetTop = std::max(lngTargetTop, intWorkTop);
        lngStartTop = RoundToInt32(static_cast<double>(f.Height()) + lngTargetTop);
        return static_cast<float>(lngStartTop);
    });
}

void FrmPopupMsg::PlaceAboveOthers() {
    Form& f = *form_;
    RegistryState& reg = context_.registry;
    BuildPopupOrder();
    UpdateArrayCount(reg, u"strArray");
    std::int32_t below = 0;
    const std::int16_t last = NarrowToInt16(reg.ArrayCount);
    for (std::int16_t i = 0; i <= last; i = CheckedAdd16(i, 1)) {
        const Hwnd handle = PopupKeyHandle(reg.strArray.at(static_cast<std::size_t>(i)));
        // Made top-most, not shown: each pop-up shows itself, within the limit.
        os_.SetWindowPos(handle, kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpOtherWindow);
        olderPopups_.push_back(handle);
        const float h = f.PixelsToTwipsX(static_cast<float>(GetWindowHeightPx(handle)));
        below = RoundToInt32(static_cast<double>(h) + below);
    }
    GetWorkArea(intWorkLeft, intWorkTop, intWorkWidth, intWorkHeight);
    PlaceLeftThenTop(intWorkWidth - f.Width(), [&] {
        lngTargetTop = RoundToInt32(static_cast<double>(CheckedSub32(intWorkHeight, below)) - f.Height());
        lngTargetTop = std::max(lngTargetTop, intWorkTop);
        lngStartTop = RoundToInt32(static_cast<double>(f.Height()) + lngTargetTop);
        return static_cast<float>(lngStartTop);
    });
}

void FrmPopupMsg::PlaceCrowded() {
    Form& f = *form_;
    RegistryState& reg = context_.registry;
    BuildPopupOrder();
    UpdateArrayCount(reg, u"strArray");
    const std::int16_t last = NarrowToInt16(CheckedSub32(reg.ArrayCount, kOlderPopupsKept));
    for (std::int16_t i = 0; i <= last; i = CheckedAdd16(i, 1)) {
        os_.PostMessageA(PopupKeyHandle(reg.strArray.at(static_cast<std::size_t>(i))), kWmClose, 0, 0);
    }
    for (const std::u16string& key : reg.strArray) olderPopups_.push_back(PopupKeyHandle(key));
    GetWorkArea(intWorkLeft, intWorkTop, intWorkWidth, intWorkHeight);
    tmrMoveDown->SetEnabled(true);
    PlaceLeftThenTop(intWorkWidth - f.Width(), [&] {
        lngTargetTop = RoundToInt32(intWorkHeight - static_cast<double>(f.Height()) * reg.WindowCount -
                                    f.Height());
        lngTargetTop = std::max(lngTargetTop, intWorkTop);
        lngStartTop = RoundToInt32(static_cast<double>(f.Height()) + lngTargetTop);
        return static_cast<float>(lngStartTop);
    });
}

// ---------------------------------------------------------------------------
// Registry, geometry and transparency

void FrmPopupMsg::EnumWindow(Hwnd hWnd, std::int16_t&) { RecordPopupWindow(os_, context_.registry, hWnd); }

std::int32_t FrmPopupMsg::Identifier() { return form_->hWnd(); }

void FrmPopupMsg::BuildPopupOrder() { ql::BuildPopupOrder(context_.registry); }

void FrmPopupMsg::GetWorkArea(std::int32_t& intLeft, std::int32_t& intTop, std::int32_t& intWidth,
                              std::int32_t& intHeight) {
    ql::GetWorkArea(os_, form_->TwipsPerPixelX(), intLeft, intTop, intWidth, intHeight);
}

void FrmPopupMsg::SetTransparency(std::int16_t intTransparency) {
    ql::SetTransparency(os_, form_->hWnd(), intTransparency);
}

std::int32_t FrmPopupMsg::GetWindowTopPx(Hwnd hWnd) { return ql::GetWindowTopPx(os_, hWnd); }
std::int32_t FrmPopupMsg::GetWindowHeightPx(Hwnd hWnd) { return ql::GetWindowHeightPx(os_, hWnd); }
std::int32_t FrmPopupMsg::GetWindowWidthPx(Hwnd hWnd) { return ql::GetWindowWidthPx(os_, hWnd); }

// ---------------------------------------------------------------------------
// Motion

void FrmPopupMsg::tmrDisplay_Timer() {
    // Ticks that the body's wait dispatches while start-up still runs would
    // compare Top with a target not yet computed: they do nothing.
    if (!startupReturned_) return;
    try {
        Form& f = *form_;
        const bool aligned = f.Left() + f.Width() >= CheckedSub32(intWorkWidth, 100);
        f.SetVisible(aligned);
        // Kept hidden while the corner is full: it waits for its turn where
        // it stands.
        if (aligned && !f.Visible()) return;
        const float top = f.Top();
        // A newer pop-up's crowded start-up nudges the older ones down once,
        // by exactly this much: that is no slot, and the pop-up rises on.
        const bool nudged = MovedDownByPixels(slideTop_, top, f.TwipsPerPixelY(), kMoveDownNudgePx);
        if (top > slideTop_ && !nudged) {
            // A re-stack has put the window into its slot below where the
            // last tick left it: the slot lies below the target start-up
            // chose (older pop-ups closed meanwhile), and every re-stack
            // would undo the climb, so the pop-up would never finish rising
            // nor close. The slide-in ends in that slot.
            lngTargetTop = RoundToInt32(top);
        } else if (top - 100 >= lngTargetTop) {
            f.SetTop(top - 100);
            slideTop_ = f.Top();
            // A target the window cannot reach (the window manager keeps
            // it where it was) ends the slide-in where it stands.
            if (slideTop_ > lngTargetTop && slideTop_ < top) {
                ShowOnlyWhatStandsClear();
                return;
            }
        }
        SlideInLastStep();
    } catch (...) {
        TraceFailure("slide-in tick");
    }
}

void FrmPopupMsg::ShowOnlyWhatStandsClear() {
    Skipping("clip", [&] {
        Rect own{};
        if (olderPopups_.empty() || !os_.GetWindowRect(hWnd(), &own)) return;
        // The rows above the highest older pop-up that overlaps it (the
        // stack is right-aligned: what lies beside one is left out too).
        int bottom = own.bottom;
        for (Hwnd older : olderPopups_) {
            Rect r{};
            if (!os_.GetWindowRect(older, &r) || !os_.IsWindowVisible(older)) continue;
            if (r.left < own.right && own.left < r.right && r.top < bottom && r.bottom > own.top)
                bottom = std::max(own.top, r.top);
        }
        if (bottom == own.bottom) {
            ShowWhole();
            // Risen and standing clear: nothing older rises above it again.
            if (slideInDone_) olderPopups_.clear();
            return;
        }
        const Rect part{0, 0, own.Width(), bottom - own.top};
        if (clipped_ && part == clip_) return;
        if (os_.SetWindowRgn(hWnd(), &part, true)) {
            clipped_ = true;
            clip_ = part;
        }
    });
}

void FrmPopupMsg::ShowWhole() {
    if (!clipped_) return;
    Skipping("unclip", [&] {
        if (os_.SetWindowRgn(hWnd(), nullptr, true)) clipped_ = false;
    });
}

void FrmPopupMsg::SlideInLastStep() {
    Form& f = *form_;
    context_.SlideInActive = kFalse;
    slideInDone_ = true;
    LeaveRisingCount();
    f.SetTop(static_cast<float>(lngTargetTop));
    slideTop_ = f.Top();
    os_.SetWindowPos(f.hWnd(), kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoActivate);
    // In its slot, which an older pop-up may still cover until a re-stack
    // moves it (the crowded case): shown whole once that one has moved.
    ShowOnlyWhatStandsClear();
    tmrDisplay->SetEnabled(false);
    tmrClose->SetEnabled(true);
    tmrMove->SetEnabled(true);
    // Risen into its slot: screen readers announce it, once.
    if (!announced_) {
        announced_ = true;
        Skipping("alert", [&] { f.RaiseAlert(); });
        if (auto events = events_.lock()) events->Shown(number_);
    }
}

void FrmPopupMsg::tmrMove_Timer() {
    if (clipped_) ShowOnlyWhatStandsClear();
    if (context_.SlideInActive) return;
    ReStackState& memo = context_.restack;
    const std::uint64_t now = os_.TickCount();
    // Another pop-up of this thread has re-stacked in this tick already.
    if (memo.reStacked && now - memo.lastReStackMs < kSameTickMs) return;
    memo.reStacked = true;
    memo.lastReStackMs = now;
    memo.lastReStacker = hWnd();
    ReOrderWindowPosition();
}

void FrmPopupMsg::ReOrderWindowPosition() {
    ReStackState& memo = context_.restack;
    // Watched from before the enumeration, so that what changes during it
    // is reported too.
    if (!memo.watching) memo.watching = os_.WatchDesktop(true);
    if (NothingChangedSinceReStack(os_, memo, form_->TwipsPerPixelX())) return;
    FullReStack();
}

void FrmPopupMsg::FullReStack() {
    RegistryState& reg = context_.registry;
    ReStackState& memo = context_.restack;
    Form& f = *form_;
    memo.valid = false;
    memo.slots.clear();
    try {
        reg.WindowIndex = -1;
        reg.strWindow.clear();
        reg.strArray.clear();
        EnumerateWindows(os_, context_.enumeration, *this);
        UpdateArrayCount(reg, u"strWindow");
        Rect area{};
        os_.SystemParametersInfoWorkArea(&area);
        memo.workArea = area;
        memo.twipsPerPixel = f.TwipsPerPixelX();
        if (reg.WindowCount == -1) {
            memo.valid = memo.watching;
            return;
        }
        BuildPopupOrder();
        UpdateArrayCount(reg, u"strArray");
        CloseOldestBeyondLimit();
        // A work area beyond the 32-bit twips fields leaves every window
        // where it is.
        GetWorkArea(intWorkLeft, intWorkTop, intWorkWidth, intWorkHeight);
        const float WP = f.TwipsToPixelsX(static_cast<float>(intWorkWidth));
        const float HP = f.TwipsToPixelsX(static_cast<float>(intWorkHeight));
        std::int32_t below = 0;
        const std::int16_t last = NarrowToInt16(reg.ArrayCount);
        for (std::int16_t i = 0; i <= last; i = CheckedAdd16(i, 1)) {
            const Hwnd handle = PopupKeyHandle(reg.strArray.at(static_cast<std::size_t>(i)));
            std::int32_t width = 0, height = 0;
            GetWindowSizePx(os_, handle, width, height);
            // Tall or wide windows would push the slots above or left of
            // the work area, out of sight: they stop at its edges.
            const std::int32_t x = std::max(RoundToInt32(static_cast<double>(WP) - width), area.left);
            const std::int32_t y = std::max(RoundToInt32(static_cast<double>(HP) - below - height), area.top);
            PlaceWindow(handle, x, y, width, height);
            memo.slots.push_back({handle, Rect{x, y, x + width, y + height}});
            below = CheckedAdd32(below, height);
        }
        memo.valid = memo.watching;
    } catch (const AutomationError&) {
        TraceFailure("re-stack");
        memo.slots.clear();
    }
}

void FrmPopupMsg::PlaceWindow(Hwnd handle, std::int32_t x, std::int32_t y, std::int32_t width,
                              std::int32_t height) {
    // A window already at its place is left alone: a move of a window of
    // another process costs that process a repaint.
    const Rect target{x, y, x + width, y + height};
    std::vector<ReStackState::AskedMove>& asked = context_.restack.asked;
    const auto lastAsked = std::find_if(asked.begin(), asked.end(),
                                        [&](const ReStackState::AskedMove& a) { return a.handle == handle; });
    Rect now{};
    const bool read = os_.GetWindowRect(handle, &now);
    if (read && now == target) {
        if (lastAsked != asked.end()) asked.erase(lastAsked);
        return;
    }
    // Still where it stood when asked for this very place: its thread has
    // not come to the move yet.
    if (lastAsked != asked.end() && lastAsked->target == target && read && now == lastAsked->from) return;
    if (!os_.SetWindowPos(handle, kHwndTop, x, y, width, height, kSwpNoZOrder | kSwpOtherWindow)) return;
    // A window of this thread has moved already: only one still on its way
    // is remembered.
    Rect after{};
    const bool moved = os_.GetWindowRect(handle, &after) && after == target;
    // (The move may have run this thread's code: look the record up again.)
    const auto record = std::find_if(asked.begin(), asked.end(),
                                     [&](const ReStackState::AskedMove& a) { return a.handle == handle; });
    if (moved) {
        if (record != asked.end()) asked.erase(record);
    } else if (record != asked.end()) {
        record->target = target;
        record->from = now;
    } else {
        asked.push_back({handle, target, now});
    }
}

void FrmPopupMsg::CloseOldestBeyondLimit() {
    // Start-ups that overlap in several threads or processes can each miss
    // the others and leave more than the limit standing; the re-stack then
    // tells the oldest beyond it to close, as a start-up would have, once.
    RegistryState& reg = context_.registry;
    std::vector<Hwnd>& told = context_.restack.toldToClose;
    std::vector<Hwnd> tagged;
    for (const std::u16string& key : reg.strArray) tagged.push_back(PopupKeyHandle(key));
    told.erase(std::remove_if(told.begin(), told.end(),
                              [&](Hwnd h) { return std::find(tagged.begin(), tagged.end(), h) == tagged.end(); }),
               told.end());
    // A window gone is forgotten, and so is where it was asked to go.
    std::vector<ReStackState::AskedMove>& asked = context_.restack.asked;
    asked.erase(std::remove_if(asked.begin(), asked.end(),
                               [&](const ReStackState::AskedMove& s) {
                                   return std::find(tagged.begin(), tagged.end(), s.handle) == tagged.end();
                               }),
                asked.end());
    const std::int64_t beyond = static_cast<std::int64_t>(tagged.size()) - kMostPopupsOnScreen;
    for (std::int64_t i = 0; i < beyond; ++i) {
        const Hwnd h = tagged[static_cast<std::size_t>(i)];
        if (std::find(told.begin(), told.end(), h) != told.end()) continue;
        os_.PostMessageA(h, kWmClose, 0, 0);
        told.push_back(h);
    }
}

void FrmPopupMsg::tmrMoveDown_Timer() {
    RegistryState& reg = context_.registry;
    Form& f = *form_;
    try {
        tmrMoveDown->SetEnabled(false);
        BuildPopupOrder();
        UpdateArrayCount(reg, u"strArray");
        if (reg.ArrayCount < 1) {
            MoveDownHandOver();
            return;
        }
        const std::int32_t top1 = GetWindowTopPx(PopupKeyHandle(reg.strArray.at(1)));
        const float WP = f.TwipsToPixelsX(static_cast<float>(intWorkWidth));
        const float HP = f.TwipsToPixelsX(static_cast<float>(intWorkHeight));
        const float limit = HP - f.TwipsToPixelsX(f.Height());
        if (top1 >= limit || top1 == 0) {
            MoveDownHandOver();
            return;
        }
        const std::int16_t last = NarrowToInt16(reg.ArrayCount);
        for (std::int16_t i = 1; i <= last; i = CheckedAdd16(i, 1)) {
            const Hwnd handle = PopupKeyHandle(reg.strArray.at(static_cast<std::size_t>(i)));
            const std::int32_t top = GetWindowTopPx(handle);
            os_.SetWindowPos(handle, kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpOtherWindow);
            std::int32_t width = 0, height = 0;
            GetWindowSizePx(os_, handle, width, height);
            PlaceWindow(handle, RoundToInt32(static_cast<double>(WP) - width), CheckedAdd32(top, kMoveDownNudgePx),
                        width, height);
        }
    } catch (const AutomationError&) {
        TraceFailure("nudge");
    }
}

void FrmPopupMsg::MoveDownHandOver() {
    tmrMoveDown->SetEnabled(false);
    tmrMove->SetEnabled(true);
    tmrDisplay->SetEnabled(true);
}

// ---------------------------------------------------------------------------
// Closing

void FrmPopupMsg::tmrClose_Timer() {
    closeCause_ = PopupCloseCause::kDisplayTime;
    form_->Unload();
}

void FrmPopupMsg::imgExit_Click() {
    closeCause_ = PopupCloseCause::kCloseImage;
    form_->Unload();
}

void FrmPopupMsg::Form_Unload(std::int16_t& cancel) {
    // A pop-up closed while rising would otherwise leave the flag set, and no
    // pop-up of this thread would re-stack again until another slide-in
    // ended. When it was the thread's last rising pop-up, its unload clears
    // the flag as a last step would have; while another still rises, that
    // one's slide-in clears it, and no re-stack snaps it into its slot.
    if (Rising()) slideInDone_ = true;
    if (LeaveRisingCount()) context_.SlideInActive = kFalse;
    if (!context_.SlideInActive) ReOrderWindowPosition();
    cancel = 0;
    // The window goes, and its slot with it.
    ReStackState& memo = context_.restack;
    memo.valid = false;
    // Its tick's re-stack kept the slot it leaves: the next tick of any
    // remaining pop-up closes the gap instead of being left out.
    if (memo.reStacked && memo.lastReStacker == hWnd()) memo.reStacked = false;
    LeaveThreadCount();
    ReleaseDocument();
    if (auto events = events_.lock()) events->Closed(number_, closeCause_);
    events_.reset();
}

void FrmPopupMsg::ReleaseDocument() {
    // Handlers go first, then the references. objWind is a plain pointer obtained from objDoc, so
    // it is used and nulled while objDoc still holds the document.
    if (objWind) objWind->onerror = nullptr;
    if (objDoc) objDoc->onbeforeactivate = nullptr;
    objEvent.reset();
    objWind = nullptr;
    objDoc.reset();
}

// ---------------------------------------------------------------------------
// Body and links

bool FrmPopupMsg::objDoc_OnBeforeActivate() {
    try {
        if (objDoc) ClearElementProperties(*objDoc);
    } catch (...) {
        TraceFailure("ClearElementProperties");
    }
    return false;
}

void FrmPopupMsg::objWind_OnError(const std::u16string&, const std::u16string&, std::int32_t) {
    Skipping("objEvent", [&] { objEvent = objWind ? objWind->event() : nullptr; });
    Skipping("returnValue", [&] {
        if (!objEvent) throw ObjectRequiredError();
        objEvent->returnValue = true;
    });
}

void FrmPopupMsg::rmpHTML_LinkClicked(std::u16string& address, std::u16string&, std::int32_t&) {
    // A listener hears of the link first and may take it over; without one
    // the link goes its usual way at once.
    if (auto events = events_.lock()) {
        std::weak_ptr<FrmPopupMsg> self = weak_from_this();
        events->LinkClicked(number_, address, [self, address] {
            if (auto popup = self.lock()) popup->OpenLink(address);
        });
        return;
    }
    OpenLink(address);
}

void FrmPopupMsg::rmpHTML_Click() {
    if (auto events = events_.lock()) events->Clicked(number_);
}

void FrmPopupMsg::OpenLink(const std::u16string& address) {
    if (ContainsNoCase(address, u"void(")) {
        TraceRefusedLink(address, "a script address");
        return;
    }
    // Bodies come from outside: only what the link policy allows is opened,
    // and the shell gets the policy's target (for a file, the checked path),
    // in UTF-16, so that no character is lost on the way.
    const LinkDecision decision = DecideLink(address, os_);
    if (!decision.open) {
        TraceRefusedLink(address, decision.reason);
        return;
    }
    if (decision.showInFolder) {
        os_.OpenFolderAndSelect(decision.target);
        return;
    }
    bool found = false;
    std::u16string drive = os_.GetEnvironmentVariable(u"SystemDrive", &found);
    const std::u16string directory = (found ? drive : std::u16string()) + u"\\";
    os_.ShellExecuteW(form_->hWnd(), nullptr, decision.target.c_str(), nullptr, directory.c_str(),
                      kSwShowNormal);
}

// "Why did my link not open?" is answered in the opt-in trace. Only the
// ends of a long address are written.
void FrmPopupMsg::TraceRefusedLink(std::u16string_view address, const char* reason) noexcept {
    TraceSink* sink = ActiveTrace();
    if (sink == nullptr) return;
    try {
        std::u16string line = u"rmpHTML_LinkClicked: refused: ";
        for (const char* c = reason; *c; ++c) line.push_back(static_cast<char16_t>(*c));
        line += u": ";
        if (address.size() > 200) {
            line.append(address.substr(0, 120));
            line += u"\u2026";
            line.append(address.substr(address.size() - 60));
        } else {
            line.append(address);
        }
        for (char16_t& c : line)
            if (c < 0x20) c = u'\uFFFD';  // one line, whatever the address holds
        sink->Write(line);
    } catch (...) {
        // A trace that cannot be written adds no failure of its own.
    }
}

}  // namespace ql
