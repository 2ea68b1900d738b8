// frmPopupMsg: one pop-up window. It is created by Popup, runs its start-up
// while it loads, then lives on its own timers until it unloads itself.
// Nothing keeps a list of pop-ups: a pop-up keeps itself alive through its
// form until the unload completes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/enumeration.h"
#include "htmlview/view/view.h"
#include "platform/forms.h"
#include "popup/image_list.h"
#include "popup/popup_events.h"
#include "popup/thread_context.h"

namespace ql::html {
class Document;
class Window;
class Event;
}  // namespace ql::html

namespace ql {

namespace testing_popup {
class FrmPopupMsgInspector;
}

class FrmPopupMsg : public IEnumWindowsSink, public std::enable_shared_from_this<FrmPopupMsg> {
public:
    // Design values of the window and its controls.
    static constexpr float kDesignWidth = 5160.0f;
    static constexpr float kDesignHeight = 1230.0f;
    static constexpr Colour kDesignBackColour = 0x00E0E0E0;
    static constexpr Colour kBorderColour = 0x00FF8080;
    // What a body may take (see PutBody): UTF-16 units of its text, and
    // bytes of storage for each of its documents.
    static constexpr std::size_t kMaxBodyUnits = 4u << 20;
    static constexpr std::size_t kMaxDocumentStorage = 64u << 20;
    // The mark at the top of a cut body: shown whatever the body's style.
    static constexpr std::u16string_view kCutMarkText = u"[\u2026] This message is too long and is shown cut.";
    static constexpr std::u16string_view kCutMarkStyle =
        u"display:block!important;visibility:visible!important;position:static!important;"
        u"color:#000!important;background:#ffffe0!important;font-size:12px!important;"
        u"margin:4px 0!important;padding:2px!important;border:1px solid #808080!important";

    // Creates a new pop-up on the context's thread and shows it. Any failure
    // is swallowed; the pop-up returned (possibly null) is for tests only.
    // events, when given, hears what happens to the pop-up (held weakly).
    static std::shared_ptr<FrmPopupMsg> Popup(ThreadContext& context,
                                              std::weak_ptr<PopupEvents> events = {}) noexcept;

    explicit FrmPopupMsg(ThreadContext& context);
    ~FrmPopupMsg() override;

    // Public routines of the form.
    void ReOrderWindowPosition();
    void GetWorkArea(std::int32_t& intLeft, std::int32_t& intTop, std::int32_t& intWidth,
                     std::int32_t& intHeight);
    void SetTransparency(std::int16_t intTransparency);

    // IEnumWindowsSink: records tagged windows; never stops, never fails.
    void EnumWindow(Hwnd hWnd, std::int16_t& bStop) override;
    std::int32_t Identifier() override;

    // The pop-up's window, as other programs see it.
    Hwnd hWnd() const { return form_->hWnd(); }
    // The pop-up's number, by which its events name it: unique in the
    // process, never 0.
    std::int32_t Number() const { return number_; }

    // The style-sheet address for a component at modulePath.
    static std::u16string StyleSheetAddress(std::u16string_view modulePath);

private:
    // The tests' one view of what the desktop cannot show (tests/popup).
    friend class testing_popup::FrmPopupMsgInspector;

    // The per-instance record.
    // Twips, in 32 bits: 16 would end at 2184 pixels at 96 dpi.
    std::int32_t intWorkHeight = 0;
    std::int32_t intWorkWidth = 0;
    std::int32_t intWorkLeft = 0;
    std::int32_t intWorkTop = 0;
    std::int32_t lngTargetTop = 0;
    std::int32_t lngStartTop = 0;
    std::shared_ptr<html::Event> objEvent;
    std::shared_ptr<html::Document> objDoc;
    html::Window* objWind = nullptr;

    // Controls, in creation order.
    PictureBox* picBG = nullptr;
    HostedControl* rmpHTMLHost = nullptr;
    std::unique_ptr<HtmlView> rmpHTML;
    Timer* tmrClose = nullptr;
    Timer* tmrMove = nullptr;
    Timer* tmrDisplay = nullptr;
    Timer* tmrMoveDown = nullptr;
    ImageList imglstIcons;
    Image* imgIcon = nullptr;
    Label* lblHeader = nullptr;
    Image* imgExit = nullptr;
    Shape* shpBorder = nullptr;

    // True from the end of start-up until the slide-in's last step.
    bool Rising() const { return startupReturned_ && !slideInDone_; }

    // Event handlers.
    void Form_Load();
    void Form_Resize();
    void Form_Unload(std::int16_t& cancel);
    void tmrDisplay_Timer();
    void tmrMove_Timer();
    void tmrMoveDown_Timer();
    void tmrClose_Timer();
    void imgExit_Click();
    void imgExit_MouseMove(int button, int shift, float x, float y);
    bool objDoc_OnBeforeActivate();
    void objWind_OnError(const std::u16string& description, const std::u16string& url,
                         std::int32_t line);
    void rmpHTML_LinkClicked(std::u16string& address, std::u16string& frame, std::int32_t& flags);
    void TraceRefusedLink(std::u16string_view address, const char* reason) noexcept;

    void rmpHTML_Click();
    void OpenLink(const std::u16string& address);

    void CreateControls();
    void RunStartup(std::string_view& step);
    void PrepareForm(std::string_view& step);
    void LoadView(std::string_view& step);
    void TakePlace(std::string_view& step);
    void FinishLook(std::string_view& step);
    template <typename ComputeTop>
    void PlaceLeftThenTop(float left, ComputeTop computeTop);
    void PlaceAlone();
    void PlaceAboveOthers();
    void PlaceCrowded();
    void RefreshRegistry();
    void BuildPopupOrder();
    std::int32_t GetWindowTopPx(Hwnd hWnd);
    std::int32_t GetWindowHeightPx(Hwnd hWnd);
    std::int32_t GetWindowWidthPx(Hwnd hWnd);
    void MoveDownHandOver();
    void FullReStack();
    void LeaveThreadCount();
    void CloseOldestBeyondLimit();
    void PlaceWindow(Hwnd handle, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    void SlideInLastStep();
    void ShowStartupError(std::int32_t number, const std::u16string& description);
    void PutBody(const std::u16string& body);
    void ReleaseDocument();
    void DescribeForScreenReaders(AccessibleInfo& info);
    void ShowWithinLimit(const std::function<void()>& show);
    // When this pop-up first found the corner full (TickCount).
    std::optional<std::uint64_t> slotRefusedSince_;

    ThreadContext& context_;
    Os& os_;
    std::unique_ptr<Form> form_;
    bool startupReturned_ = false;
    bool slideInDone_ = false;
    bool placed_ = false;     // start-up computed lngTargetTop
    bool announced_ = false;  // screen readers were told it has risen
    // Top where the slide-in last put the window (twips, read back).
    float slideTop_ = 0;
    bool counted_ = false;  // in the thread's count of live pop-ups
    // The pop-ups older than this one, as start-up found them. While it
    // rises, it shows only the part of itself above those that overlap it.
    std::vector<Hwnd> olderPopups_;
    bool clipped_ = false;
    Rect clip_;  // window coordinates, while clipped_
    void ShowOnlyWhatStandsClear();
    void ShowWhole();
    bool countedRising_ = false;  // in the thread's count of rising pop-ups
    // Leaves that count; true when this was the thread's last rising pop-up.
    bool LeaveRisingCount();
    const std::int32_t number_;
    std::weak_ptr<PopupEvents> events_;
    // Why the coming unload happens; a close message unless a handler says.
    PopupCloseCause closeCause_ = PopupCloseCause::kCloseMessage;
};

}  // namespace ql
