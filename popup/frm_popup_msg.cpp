#include "popup/frm_popup_msg.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <new>

#include "desktop/geometry.h"
#include "desktop/numeric.h"
#include "desktop/registry.h"
#include "htmlview/clean.h"
#include "htmlview/dom.h"
#include "platform/error.h"

namespace ql {
namespace {

constexpr float kSmallestHeight = 1230.0f;
constexpr float kSmallestWidth = 5160.0f;
constexpr std::int32_t kDisplayTimeUnitMs = 1000;
constexpr std::int16_t kNoIcon = 99;
constexpr std::uint32_t kStartupPauseMs = 100;

struct IconKey {
    std::int16_t code;
    const char16_t* key;
    const char* picture;
};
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

// Runs one step of a routine that skips a failing statement and goes on.
template <typename F>
void Skipping(F&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

// The pictures carry the image list's mask colour where they are clear.
constexpr std::uint32_t kMaskColour = 0x00C0C0C0;

Bitmap MaskedPicture(WindowSystem& windows, std::string_view name) {
    Bitmap picture = windows.LoadPicture(name);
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

bool ContainsNoCase(std::u16string_view text, std::u16string_view needle) {
    if (needle.size() > text.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && FoldCase(text[i + k]) == FoldCase(needle[k])) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<FrmPopupMsg> FrmPopupMsg::Popup(ThreadContext& context) noexcept {
    try {
        auto popup = std::make_shared<FrmPopupMsg>(context);
        // The pop-up keeps itself alive until it unloads; nothing else holds it.
        popup->form_->SetKeepAlive(popup);
        popup->form_->Show();
        return popup;
    } catch (...) {
        return nullptr;
    }
}

FrmPopupMsg::FrmPopupMsg(ThreadContext& context) : context_(context), os_(context.os) {
    TopLevelStyle style;
    style.showInTaskbar = false;
    style.backColour = kDesignBackColour;
    form_ = std::make_unique<Form>(context.windows, style);
    CreateControls();
}

FrmPopupMsg::~FrmPopupMsg() { ReleaseDocument(); }

void FrmPopupMsg::CreateControls() {
    Form& f = *form_;
    f.SetWidth(kDesignWidth);
    f.SetHeight(kDesignHeight);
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
    tmrMove->SetInterval(100);
    tmrDisplay = &f.AddTimer();
    tmrDisplay->SetInterval(25);
    tmrDisplay->SetEnabled(true);
    tmrMoveDown = &f.AddTimer();
    tmrMoveDown->SetEnabled(false);
    tmrMoveDown->SetInterval(25);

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
    f.onAccessibleInfo = [this](AccessibleInfo& info) { DescribeForScreenReaders(info); };
}

// ---------------------------------------------------------------------------
// Screen readers

namespace {

// Text with every run of white space made one space, trimmed.
std::u16string CollapseWhiteSpace(std::u16string_view text) {
    std::u16string out;
    bool space = false;
    for (char16_t c : text) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == 0xA0) {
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
    Skipping([&] {
        if (objDoc)
            if (html::Element* body = objDoc->body()) info.description = PlainText(*body);
    });
    Skipping([&] {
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

    Skipping([&] { shpBorder->Move(20, 20, W - 15, H - 15); });
    Skipping([&] { picBG->Move(30, 30, W - 60, H - 60); });
    const float Wp = picBG->Width();
    const float Hp = picBG->Height();
    Skipping([&] {
        const float left[2] = {840, 30};
        const float width[2] = {Wp - 1245, Wp - 315};
        lblHeader->Move(left[noIcon], lblHeader->Top(), width[noIcon], 360);
    });
    Skipping([&] {
        const float left[2] = {840, 30};
        const float width[2] = {Wp - 1005, Wp - 75};
        rmpHTML->SetExtenderLeft(left[noIcon]);
        rmpHTML->SetExtenderHeight(Hp - 615);
        rmpHTML->SetExtenderWidth(width[noIcon]);
    });
    Skipping([&] { imgExit->SetLeft(Wp - 330); });
}

void FrmPopupMsg::imgExit_MouseMove(int, int, float, float) {
    Skipping([&] { os_.SetCursor(os_.LoadCursorA(kIdcHand)); });
}

// ---------------------------------------------------------------------------
// Start-up

void FrmPopupMsg::Form_Load() {
    try {
        RunStartup();
    } catch (const AutomationError& e) {
        ShowStartupError(e.Number(), e.Description());
    } catch (const std::bad_alloc&) {
        ShowStartupError(7, u"Out of memory");
    } catch (...) {
        ShowStartupError(51, u"Internal error");
    }
    Skipping([&] { slideTop_ = form_->Top(); });
    // A start-up that stopped before it placed the pop-up leaves it where
    // the system put the new window: its slide-in ends where it stands
    // instead of climbing to a target that was never computed.
    if (!placed_) Skipping([&] { lngTargetTop = RoundToInt32(form_->Top()); });
    startupReturned_ = true;
}

void FrmPopupMsg::ShowStartupError(std::int32_t number, const std::u16string& description) {
    const std::u16string text = u"Error No.: " + Decimal(number) + u"\r\nError Desc.: " + description +
                                u"\r\nError Source: Form_Load";
    Skipping([&] { os_.MessageBox(form_->hWnd(), text, u"Error", kMbIconStop); });
}

std::u16string FrmPopupMsg::StyleSheetAddress(std::u16string_view modulePath) {
    const std::size_t slash = modulePath.find_last_of(u'\\');
    std::u16string folder(slash == std::u16string_view::npos ? std::u16string_view{}
                                                               : modulePath.substr(0, slash));
    for (char16_t& c : folder)
        if (c == u'\\') c = u'/';
    return u"file:///" + folder + u"/Pelmark.css";
}

void FrmPopupMsg::RunStartup() {
    PopupSettings& settings = context_.settings;
    Form& f = *form_;

    f.SetBackColor(0x00FFFFFF);                                            // 1
    os_.Sleep(kStartupPauseMs);                                            // 2
    context_.registry.WindowIndex = -1;                                    // 3
    context_.SlideInActive = kTrue;
    lblHeader->SetCaption(settings.Header);                                // 4
    tmrClose->SetInterval(CheckedMul32(settings.DisplayTimeSeconds, kDisplayTimeUnitMs));  // 5
    if (settings.PopupHeight != 0) {                                       // 6
        if (settings.PopupHeight < kSmallestHeight) settings.PopupHeight = static_cast<std::int32_t>(kSmallestHeight);
        f.SetHeight(static_cast<float>(settings.PopupHeight));
    }
    if (settings.PopupWidth != 0) {                                        // 7
        if (settings.PopupWidth < kSmallestWidth) settings.PopupWidth = static_cast<std::int32_t>(kSmallestWidth);
        f.SetWidth(static_cast<float>(settings.PopupWidth));
    }
    GetWorkArea(intWorkLeft, intWorkTop, intWorkWidth, intWorkHeight);    // 8

    rmpHTML->put_optionSwitch(true);                                       // 9
    rmpHTML->put_styleSheetURL(StyleSheetAddress(os_.ModulePath()));
    rmpHTML->put_bodyHTML(CleanBodyHtml(os_, settings.Body));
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
    objWind = objDoc->parentWindow();
    if (!objWind) throw ObjectRequiredError();
    {
        std::weak_ptr<FrmPopupMsg> self = weak_from_this();
        objWind->onerror = [self](const std::u16string& d, const std::u16string& u, std::int32_t l) {
            if (auto popup = self.lock()) popup->objWind_OnError(d, u, l);
        };
    }

    RefreshRegistry();                                                     // 10
    UpdateArrayCount(context_.registry, u"strWindow");

    const std::int32_t others = context_.registry.WindowCount;             // 11
    if (others == -1)
        PlaceAlone();
    else if (others <= 2)
        PlaceAboveOthers();
    else
        PlaceCrowded();
    placed_ = true;

    f.SetCaption(TitleTag(os_));                                           // 12

    const std::int16_t icon = settings.Icon;                               // 13
    for (const IconKey& k : kIconKeys)
        if (k.code == icon) imgIcon->SetPicture(imglstIcons.Picture(k.key));
    if (icon == kNoIcon) imgIcon->SetVisible(false);                       // 14

    SetTransparency(settings.TransparencyLevel);                           // 15
    os_.SetWindowPos(f.hWnd(), kHwndTop, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize);  // 16
    f.SetVisible(false);                                                   // 17
}

void FrmPopupMsg::RefreshRegistry() {
    // A nested start-up during the body's wait may have left its own index:
    // a refresh always starts from an empty list.
    context_.registry.WindowIndex = -1;
    context_.registry.strWindow.clear();
    EnumerateWindows(os_, context_.enumeration, *this);
}

void FrmPopupMsg::PlaceAlone() {
    Form& f = *form_;
    GetWorkArea(intWorkLeft, intWorkTop, intWorkWidth, intWorkHeight);
    f.SetLeft(intWorkWidth - f.Width());
    lngTargetTop = RoundToInt32(intWorkHeight - f.Height());
    lngStartTop = RoundToInt32(static_cast<double>(f.Height()) + lngTargetTop);
    f.SetTop(static_cast<float>(lngStartTop));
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
        os_.SetWindowPos(handle, kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpShowWindow);
        const float h = f.PixelsToTwipsX(static_cast<float>(GetWindowHeightPx(handle)));
        below = RoundToInt32(static_cast<double>(h) + below);
    }
    GetWorkArea(intWorkLeft, intWorkTop, intWorkWidth, intWorkHeight);
    f.SetLeft(intWorkWidth - f.Width());
    lngTargetTop = RoundToInt32(static_cast<double>(CheckedSub32(intWorkHeight, below)) - f.Height());
    lngStartTop = RoundToInt32(static_cast<double>(f.Height()) + lngTargetTop);
    f.SetTop(static_cast<float>(lngStartTop));
}

void FrmPopupMsg::PlaceCrowded() {
    Form& f = *form_;
    RegistryState& reg = context_.registry;
    BuildPopupOrder();
    UpdateArrayCount(reg, u"strArray");
    const std::int16_t last = NarrowToInt16(CheckedSub32(reg.ArrayCount, 3));
    for (std::int16_t i = 0; i <= last; i = CheckedAdd16(i, 1)) {
        os_.PostMessageA(PopupKeyHandle(reg.strArray.at(static_cast<std::size_t>(i))), kWmClose, 0, 0);
    }
    GetWorkArea(intWorkLeft, intWorkTop, intWorkWidth, intWorkHeight);
    tmrMoveDown->SetEnabled(true);
    f.SetLeft(intWorkWidth - f.Width());
    lngTargetTop = RoundToInt32(intWorkHeight - static_cast<double>(f.Height()) * reg.WindowCount -
                                f.Height());
    lngStartTop = RoundToInt32(static_cast<double>(f.Height()) + lngTargetTop);
    f.SetTop(static_cast<float>(lngStartTop));
}

// ---------------------------------------------------------------------------
// Registry, geometry and transparency

void FrmPopupMsg::EnumWindow(Hwnd hWnd, std::int16_t&) { RecordPopupWindow(os_, context_.registry, hWnd); }

std::int32_t FrmPopupMsg::Identifier() { return form_->hWnd(); }

void FrmPopupMsg::BuildPopupOrder() { ql::BuildPopupOrder(context_.registry); }

void FrmPopupMsg::GetWorkArea(std::int16_t& intLeft, std::int16_t& intTop, std::int16_t& intWidth,
                              std::int16_t& intHeight) {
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
        f.SetVisible(f.Left() + f.Width() >= CheckedSub16(intWorkWidth, 100));
        const float top = f.Top();
        if (top > slideTop_) {
            // A re-stack has put the window into its slot below where the
            // last tick left it: the slot lies below the target start-up
            // chose (older pop-ups closed meanwhile), and every re-stack
            // would undo the climb, so the pop-up would never finish rising
            // nor close. The slide-in ends in that slot.
            lngTargetTop = RoundToInt32(top);
        } else if (top - 100 >= lngTargetTop) {
            f.SetTop(top - 100);
            slideTop_ = f.Top();
            if (slideTop_ > lngTargetTop) return;
        }
        SlideInLastStep();
    } catch (...) {
    }
}

void FrmPopupMsg::SlideInLastStep() {
    Form& f = *form_;
    context_.SlideInActive = kFalse;
    slideInDone_ = true;
    f.SetTop(static_cast<float>(lngTargetTop));
    slideTop_ = f.Top();
    os_.SetWindowPos(f.hWnd(), kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize);
    tmrDisplay->SetEnabled(false);
    tmrClose->SetEnabled(true);
    tmrMove->SetEnabled(true);
    // Risen into its slot: screen readers announce it, once.
    if (!announced_) {
        announced_ = true;
        Skipping([&] { f.RaiseAlert(); });
    }
}

void FrmPopupMsg::tmrMove_Timer() {
    if (context_.SlideInActive) return;
    ReOrderWindowPosition();
}

void FrmPopupMsg::ReOrderWindowPosition() {
    RegistryState& reg = context_.registry;
    Form& f = *form_;
    try {
        reg.WindowIndex = -1;
        reg.strWindow.clear();
        reg.strArray.clear();
        EnumerateWindows(os_, context_.enumeration, *this);
        UpdateArrayCount(reg, u"strWindow");
        if (reg.WindowCount == -1) return;
        BuildPopupOrder();
        UpdateArrayCount(reg, u"strArray");
        // A work area beyond the 16-bit twips fields (a screen change while
        // pop-ups stand) leaves every window where it is.
        GetWorkArea(intWorkLeft, intWorkTop, intWorkWidth, intWorkHeight);
        const float WP = f.TwipsToPixelsX(intWorkWidth);
        const float HP = f.TwipsToPixelsX(intWorkHeight);
        std::int32_t below = 0;
        const std::int16_t last = NarrowToInt16(reg.ArrayCount);
        for (std::int16_t i = 0; i <= last; i = CheckedAdd16(i, 1)) {
            const Hwnd handle = PopupKeyHandle(reg.strArray.at(static_cast<std::size_t>(i)));
            const std::int32_t height = GetWindowHeightPx(handle);
            const std::int32_t width = GetWindowWidthPx(handle);
            const std::int32_t x = RoundToInt32(static_cast<double>(WP) - width);
            const std::int32_t y = RoundToInt32(static_cast<double>(HP) - below - height);
            os_.MoveWindow(handle, x, y, width, height, true);
            below = CheckedAdd32(below, height);
        }
    } catch (const AutomationError&) {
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
        const float WP = f.TwipsToPixelsX(intWorkWidth);
        const float HP = f.TwipsToPixelsX(intWorkHeight);
        const float limit = HP - f.TwipsToPixelsX(f.Height());
        if (top1 >= limit || top1 == 0) {
            MoveDownHandOver();
            return;
        }
        const std::int16_t last = NarrowToInt16(reg.ArrayCount);
        for (std::int16_t i = 1; i <= last; i = CheckedAdd16(i, 1)) {
            const Hwnd handle = PopupKeyHandle(reg.strArray.at(static_cast<std::size_t>(i)));
            const std::int32_t top = GetWindowTopPx(handle);
            os_.SetWindowPos(handle, kHwndTopmost, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpShowWindow);
            const std::int32_t height = GetWindowHeightPx(handle);
            const std::int32_t width = GetWindowWidthPx(handle);
            os_.MoveWindow(handle, RoundToInt32(static_cast<double>(WP) - width), CheckedAdd32(top, 10), width,
                           height, true);
        }
    } catch (const AutomationError&) {
    }
}

void FrmPopupMsg::MoveDownHandOver() {
    tmrMoveDown->SetEnabled(false);
    tmrMove->SetEnabled(true);
    tmrDisplay->SetEnabled(true);
}

// ---------------------------------------------------------------------------
// Closing

void FrmPopupMsg::tmrClose_Timer() { form_->Unload(); }

void FrmPopupMsg::imgExit_Click() { form_->Unload(); }

void FrmPopupMsg::Form_Unload(std::int16_t& cancel) {
    // A pop-up closed while rising would otherwise leave the flag set, and no
    // pop-up of this thread would re-stack again: its unload ends the
    // slide-in as the last step would have.
    if (Rising()) {
        context_.SlideInActive = kFalse;
        slideInDone_ = true;
    }
    if (!context_.SlideInActive) ReOrderWindowPosition();
    cancel = 0;
    ReleaseDocument();
}

void FrmPopupMsg::ReleaseDocument() {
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
    }
    return false;
}

void FrmPopupMsg::objWind_OnError(const std::u16string&, const std::u16string&, std::int32_t) {
    Skipping([&] { objEvent = objWind ? objWind->event() : nullptr; });
    Skipping([&] {
        if (!objEvent) throw ObjectRequiredError();
        objEvent->returnValue = true;
    });
}

void FrmPopupMsg::rmpHTML_LinkClicked(std::u16string& address, std::u16string&, std::int32_t&) {
    if (ContainsNoCase(address, u"void(")) return;
    bool found = false;
    std::u16string drive = os_.GetEnvironmentVariable(u"SystemDrive", &found);
    const std::u16string directory = (found ? drive : std::u16string()) + u"\\";
    const std::string file = os_.UnicodeToAnsi(address);
    const std::string dir = os_.UnicodeToAnsi(directory);
    os_.ShellExecuteA(form_->hWnd(), nullptr, file.c_str(), nullptr, dir.c_str(), kSwShowNormal);
}

}  // namespace ql
