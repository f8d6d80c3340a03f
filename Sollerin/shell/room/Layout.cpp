/*
 * Builds the room's window and gives its controls their first state. buildWindow runs the builders
 * in a fixed order: the top bar, stage row and status panel stand on the window, while the request
 * card and delegation panel are children of the side panel and need it to exist. Buttons built
 * with act() lead to PracticeRoom methods. Frames are x, y, width and height within the parent,
 * with y growing upwards, so the top bar at 666 is above the stage at 278. Several controls share
 * the same area, so hiding and showing them is part of the layout.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/avatar/GPUTrend.h"
#include "Sollerin/avatar/RenderStats.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/maintenance/BrandControls.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/video/Brand.h"
#include "Sollerin/video/DeviceInstallation.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

using ui::Weight;
using namespace ui::color;

// Also passed to the stage's roundAgainst, so a change here reaches both the window and the
// stage's corners.
constexpr QColor background{240, 245, 243};
constexpr QColor warningRed{180, 35, 51};

// Returns the widget under its own type, so the result can go straight into a typed member. The
// identifier becomes the Qt object name, by which the widget can be found.
template <class Widget>
Widget* put(ui::View* parent, const QString& identifier, Widget* widget, const QRectF& frame)
{
    widget->setObjectName(identifier);
    return parent->add(widget, frame);
}

// Leave words empty for a label whose text is set later, such as brandTitle_ or help_.
ui::Label* text(int size, Weight weight, const QColor& color, const QString& words = {})
{
    return new ui::Label(words, ui::font(size, weight), color);
}

ui::Button* accented(ui::Button* button)
{
    button->setBezelColor(accent);
    return button;
}

// Unlike accented, which only colours the bezel, this replaces face, tint and font, for the few
// actions that must stand out.
ui::Button* prominent(ui::Button* button, const QColor& face, int fontSize)
{
    button->setFace(face, 11);
    button->setTint(white);
    button->setFont(ui::font(fontSize, Weight::semibold));
    return button;
}

} // namespace

// The side panel must come before the request card and the delegation panel, which are put inside
// it. The brand header is refreshed after the top bar exists, since it writes to brandIcon_ and
// brandTitle_.
void PracticeRoom::buildWindow()
{
    window_->content()->setFill(background);
    buildTopBar();
    buildStageRow();
    buildStatusPanel();
    buildSidePanel();
    buildRequestCard();
    buildDelegationPanel();
    refreshBrandHeader();
    // Set last, so a brand change finds its widgets built. The guard ties the callback to the
    // room's lifetime, because branding() is reached from outside the room and may still hold it
    // later.
    branding().changed = lifetime_.guard([this] {
        refreshCameraOverlay();
        refreshBrandHeader();
    });
}

// Chooses the first mode. A missing SDK or a personal presentation settles it at once; an embedded
// runtime prefers personal chat unless practice or a room check was asked for; after that only the
// listed launch options lead to personal chat, and the rest start in practice.
bool PracticeRoom::startsInPersonalChat() const
{
    if (!hasSDK_ || settings_.personalPresentation)
        return true;
    if (settings_.embeddedRuntime && !settings_.isExactly("--practice-room") && !settings_.checkingRoom)
        return true;
    // These three are compared with the first argument alone, and value(0) copes with an empty
    // argument list.
    return isOneOf(settings_.args.value(0), "--check-panel-ui", "--check-updates-ui", "--check-remove-ui") ||
           settings_.isExactly("--personal-chat") || settings_.isExactly("--check-personal-ui") ||
           settings_.isExactly("--check-handover-ui") || settings_.isExactly("--check-stage-prompt-ui");
}

void PracticeRoom::buildTopBar()
{
    auto* view = window_->content();
    brandIcon_ = put(view, "room.brandIcon", new ui::ImageView, {67, 669, 30, 30});
    // The frame stays empty here because refreshBrandHeader sets it, depending on whether a brand
    // is shown.
    brandTitle_ = put(view, "room.brandTitle", text(19, Weight::bold, ink), {});
    brandTitle_->setWordWrap(false);
    brandTitle_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    mode_ = put(view, "room.mode", new ui::Segmented({"Practice", "Personal chat"}, act(&PracticeRoom::chooseMode)),
                {242, 666, 244, 36});
    // 79 + 150 = 229, which must stay within the control's width of 244.
    mode_->setWidths({79, 150});
    mode_->setAccessibleName("Conversation mode");
    // Index 1 is personal chat and 0 is practice, following the order of the titles above.
    mode_->setSelected(startsInPersonalChat() ? 1 : 0);
    // Without the SDK the practice segment cannot be chosen. startsInPersonalChat returns true in
    // that case, so the disabled segment is never the one selected here.
    mode_->segment(0)->setEnabled(hasSDK_);
    showing_ = !personalChat();

    profile_ = put(view, "room.profile",
                   new ui::PopUp({"Divu  ·  Samantha", "Zudiva  ·  Daniel"}, act(&PracticeRoom::chooseProfile)),
                   {488, 666, 181, 36});
    profile_->setAccessibleName("Avatar and voice");

    // The devices button also reads "Devices  ·  2 on" and "Starting devices…", so it takes what its neighbours spare.
    quality_ = put(view, "room.quality", new ui::Button("Voice…", act(&PracticeRoom::editQuality)), {681, 666, 72, 36});
    // From here each button starts 2 before its left neighbour ends: 681 + 72 = 753 against 751,
    // 751 + 65 = 816 against 814, and 814 + 120 = 934 against 932. Widening one means moving those
    // to its right.
    gpuButton_ =
        put(view, "room.gpu", accented(new ui::Button("GPU…", act(&PracticeRoom::editGPU))), {751, 666, 65, 36});
    gpuButton_->setToolTip("Set local rendering limits and see what is limiting frame rate.");
    gpuButton_->setAccessibleName("GPU quality and automatic limits");
    devicesButton_ =
        put(view, "room.devices", new ui::Button("Devices…", act(&PracticeRoom::openDevices)), {814, 666, 120, 36});
    // Without an executable helper the button is hidden. The file is looked up while the bar is
    // built.
    devicesButton_->setVisible(QFileInfo(DeviceInstallation::helper()).isExecutable());
    screenButton_ =
        put(view, "room.screen", new ui::Button("Screen…", act(&PracticeRoom::openScreen)), {932, 666, 83, 36});
    screenButton_->setToolTip(
        "Stage a slide or a browser preview privately. Share the Sollerin™ Screen window in your meeting app.");
}

void PracticeRoom::refreshBrandHeader()
{
    const auto brand = branding().brand();
    brandIcon_->setVisible(brand != nullptr);
    brandIcon_->setImage(brand ? brand->logo : QImage());
    // The title gives up 36 on the left for the logo and keeps its right edge: 103 + 137 and 67 +
    // 173 both end at 240, just before mode_ at 242.
    ui::setFrame(brandTitle_, brand ? QRectF(103, 669, 137, 29) : QRectF(67, 669, 173, 29));
    brandTitle_->setFont(ui::font(brand ? 16 : 19, Weight::bold));
    brandTitle_->setText(brand ? brand->name : "Sollerin™");
}

void PracticeRoom::buildStageRow()
{
    auto* view = window_->content();
    stage_ = put(view, "room.stage", new PracticeStage, {26, 278, 640, 360});
    stage_->roundAgainst(background);

    // Hide slide and New word lie in the same place as the style switch and Customize: 21 to 244
    // against 23 to 298. Showing both pairs at once would draw one over the other.
    slideButton_ =
        put(view, "room.slide", new ui::Button("Hide slide", act(&PracticeRoom::toggleSlide)), {21, 230, 113, 37});
    refresh_ = put(view, "room.newWord", new ui::Button("New word", act(&PracticeRoom::newWord)), {134, 230, 110, 37});
    // The rest of the row joins edge to edge: 23 + 157 = 180, then 298, 422, 550 and finally 671,
    // so a new width shifts what follows.
    dimension_ = put(view, "room.dimension", new ui::Segmented({"Live 2D", "Live 3D"}, act(&PracticeRoom::changeStyle)),
                     {23, 230, 157, 37});
    dimension_->setAccessibleName("Character style");
    dimension_->setToolTip("Switch this character between Live 2D and Live 3D. Your voice and name stay the same.");
    customize_ =
        put(view, "room.customize", new ui::Button("Customize…", act(&PracticeRoom::openStudio)), {180, 230, 118, 37});
    cameraButton_ =
        put(view, "room.camera", new ui::Button("Pause avatar", act(&PracticeRoom::toggleVideo)), {298, 230, 124, 37});
    demo_ = put(view, "room.demo", new ui::Button("Preview voice"), {422, 230, 128, 37});
    pop_ =
        put(view, "room.viewer", new ui::Button("Open viewer", act(&PracticeRoom::viewerAction)), {550, 230, 121, 37});
}

void PracticeRoom::buildStatusPanel()
{
    // Child frames count from this panel's corner. The two graphs fill its width evenly: 10 + 305
    // = 315, a gap of 10, and 325 + 305 = 630 out of 640.
    auto* view = window_->add(ui::panel({226, 236, 233}, 12), {26, 24, 640, 196});
    gpuTrend_ = put(view, "room.gpuTrend", new GPUTrend, {10, 80, 305, 106});
    renderStats_ = put(view, "room.renderStats", new RenderStats, {325, 80, 305, 106});
    loading_ = put(view, "room.loading", text(13, Weight::medium, muted, "Preparing the slide…"), {17, 47, 311, 23});
    loading_->setWordWrap(false);
    loading_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Ends at 330 + 138 = 468, where the budget button begins.
    routeButton_ =
        put(view, "room.route", accented(new ui::Button("Meeting path…", act(&PracticeRoom::showMeetingPaths))),
            {330, 40, 138, 37});
    routeButton_->setAccessibleName("Meeting path");
    routeButton_->setToolTip("Choose local rehearsal, the independent SDK or Zoom Workplace. No automatic joining.");
    budgetButton_ =
        put(view, "room.budget", accented(new ui::Button("Live time & cost…", act(&PracticeRoom::editLiveBudget))),
            {468, 40, 167, 37});
    budgetButton_->setToolTip("Set the default session duration and estimate GPT-Live voice cost.");

    help_ = put(view, "room.help", text(13, Weight::regular, muted), {17, 4, 604, 36});
    // Has exactly the frame of help_, so it starts hidden and only one of the two should be
    // visible at a time.
    handoverHint_ = put(view, "room.handoverHint", text(13, Weight::regular, muted), {17, 4, 604, 36});
    handoverHint_->hide();
}

void PracticeRoom::buildSidePanel()
{
    auto* view = sidePanel_ = window_->add(ui::panel(white, 15), {686, 136, 324, 502});
    progress_ = put(view, "room.progress", text(11, Weight::bold, accent, "LOCAL CHECK"), {21, 455, 284, 22});
    outcome_ = put(view, "room.outcome", text(20, Weight::semibold, ink), {21, 397, 285, 53});
    note_ = put(view, "room.note", text(15, Weight::regular, ink), {21, 309, 284, 84});
    detail_ = put(view, "room.detail", text(13, Weight::regular, muted), {21, 232, 284, 72});

    // The middle of the panel is shared by alternative sets of controls. For example, sample_
    // spans 186 to 223, provider_ 181 to 217 and primary_ 178 to 215, so at most one of these can
    // show.
    sample_ = put(view, "room.sample", accented(new ui::Button("Try two samples")), {15, 186, 294, 37});
    local_ = put(view, "room.local", new ui::Button("Use my microphone"), {15, 144, 294, 37});
    // The order matters: acceptMacRequest selects index 0 for the client "codex" and index 1 for
    // any other client.
    provider_ = put(view, "room.provider", new ui::PopUp({"ChatGPT  ·  Codex", "Claude Code"}), {17, 181, 290, 36});
    provider_->setAccessibleName("Local chat client");
    paired_ = put(view, "room.paired", accented(new ui::Button("Connect chat…")), {15, 138, 294, 37});
    pasted_ = put(view, "room.pasted", new ui::Button("Read copied…"), {15, 98, 146, 37});
    pasted_->setToolTip("For ordinary ChatGPT or Claude chats. Review the text you copied before playing it.");
    // The pair lines up with the full-width button above: 163 + 146 = 309, the same right edge as
    // 15 + 294.
    timing_ = put(view, "room.timing", new ui::Button("Speech timing…"), {163, 98, 146, 37});
    timing_->setToolTip("Repeat a phrase with precise pauses and synchronized lips. Review before playback.");
    primary_ = put(view, "room.primary", accented(new ui::Button("Start")), {15, 178, 294, 37});
    stop_ = put(view, "room.stop", new ui::Button("Stop"), {15, 129, 294, 37});
    // Escape presses this button from the keyboard.
    stop_->setKeyEquivalent(Qt::Key_Escape);

    sound_ = put(view, "room.sound", text(13, Weight::medium, muted, "Microphone off"), {21, 64, 280, 22});
    signalsButton_ = put(view, "room.signals", new ui::Button("Meeting Signals…", act(&PracticeRoom::openSignals)),
                         {15, 15, 146, 37});
    signalsButton_->setToolTip("Set signal preferences, pause privately, or yield the current turn.");
    profilesButton_ = put(view, "room.profiles", new ui::Button("Host Profiles…", act(&PracticeRoom::openProfiles)),
                          {163, 15, 146, 37});

    // Leads to the same forgetThisMac as the button on the delegation panel. It spans 219 to 256
    // and so cuts into detail_, which begins at 232; hence it starts hidden.
    withdrawRemembered_ =
        put(view, "handoff.withdrawRemembered", new ui::Button("Withdraw Consent", act(&PracticeRoom::forgetThisMac)),
            {15, 219, 294, 37});
    withdrawRemembered_->setTint(warningRed);
    withdrawRemembered_->setToolTip("Stop local control and forget saved assistant choices on this Mac.");
    withdrawRemembered_->hide();

    // Built without a title, disabled and hidden, so it cannot be pressed before the room offers
    // the microphone. It lies over the area of note_, 337 to 391 within 309 to 393.
    startPersonal_ =
        put(view, "handoff.microphone",
            prominent(new ui::Button({}, act(&PracticeRoom::beginPersonalAudio)), accent, 17), {18, 337, 288, 54});
    startPersonal_->setSymbol("mic.fill", 18, Weight::semibold);
    startPersonal_->setToolTip("Use this Mac’s microphone for your paired conversation.");
    startPersonal_->setAccessibleDescription("Start this Mac’s microphone. Wait for Listening before you speak.");
    startPersonal_->setEnabled(false);
    startPersonal_->hide();
}

// The card leaves a margin of 10 at the right and top of the side panel: 10 + 304 = 314 of 324,
// and 224 + 268 = 492 of 502. It therefore covers the progress, outcome, note and detail texts
// while shown.
void PracticeRoom::buildRequestCard()
{
    auto* card = requestCard_ = put(sidePanel_, "handoff.request", ui::panel({226, 243, 237}, 17), {10, 224, 304, 268});
    card->hide();
    card->add(text(11, Weight::bold, accent, "ACTION NEEDED"), {20, 226, 173, 19});
    dismissRequest_ = put(card, "handoff.dismiss", new ui::Button("Not now", act(&PracticeRoom::dismissHandover)),
                          {205, 224, 86, 28});
    dismissRequest_->setFace(clear);
    dismissRequest_->setTint(muted);
    requestTitle_ = put(card, "handoff.title", text(23, Weight::bold, ink, "Hand over control"), {19, 183, 267, 36});
    requestSummary_ = put(card, "handoff.summary", text(14, Weight::regular, ink), {20, 111, 265, 70});

    // resetMacRequest clears this tick, so a choice made for one request does not carry over to
    // the next.
    rememberMac_ = put(card, "handoff.remember", new ui::CheckBox("Don’t ask again on this Mac"), {16, 79, 276, 28});
    rememberMac_->setToolTip(
        "Allow this verified assistant on this Mac until you withdraw. Each connection is checked again. Paid services and meetings keep their own permissions.");
    consentButton_ =
        put(card, "handoff.consent",
            prominent(new ui::Button("I consent · Hand over control", act(&PracticeRoom::grantLocalStage)), accent, 16),
            {16, 19, 272, 56});
    consentButton_->setAccessibleName("I consent to the displayed AI assistant controlling Sollerin on this Mac");
    consentButton_->setToolTip(
        "Allow the connected agent to use the private Stage and present slides for this session.");
}

void PracticeRoom::buildDelegationPanel()
{
    // Takes the panel's full width and its lowest 228, over the start, chat and signal buttons.
    auto* card = delegationPanel_ = put(sidePanel_, "handoff.delegation", ui::panel(white, 15), {0, 0, 324, 228});
    card->hide();
    delegationTitle_ = put(card, "handoff.delegate", text(15, Weight::semibold, ink), {21, 197, 282, 26});
    delegationDetail_ = put(card, "handoff.detail", text(12, Weight::regular, muted), {21, 146, 282, 49});

    copyHandoffButton_ =
        put(card, "handoff.copyPrompt", new ui::Button("Copy Codex prompt", act(&PracticeRoom::copyHandoffPrompt)),
            {14, 108, 296, 37});
    copyHandoffButton_->setToolTip("Copy instructions for this same chat. No code, credentials or new permissions.");
    // Both widgets must exist by now, which is why the order is set here and not where
    // startPersonal_ is built. Keyboard focus then moves from the microphone button to the copy
    // button.
    QWidget::setTabOrder(startPersonal_, copyHandoffButton_);
    // Peek and Stop Screen together match the copy button's width: 132 + 164 = 296.
    peekButton_ = put(card, "handoff.peek", new ui::Button("Peek", act(&PracticeRoom::showPeek)), {14, 70, 132, 37});
    stopStageButton_ = put(card, "handoff.stopScreen", new ui::Button("Stop Screen", act(&PracticeRoom::stopStage)),
                           {146, 70, 164, 37});
    stopStageButton_->setTint(warningRed);
    withdrawButton_ =
        put(card, "handoff.withdraw",
            prominent(new ui::Button("Withdraw Consent", act(&PracticeRoom::forgetThisMac)), warningRed, 16),
            {18, 14, 288, 50});
    withdrawButton_->setToolTip(
        "Immediately stop listening, replies and virtual devices, and disconnect the paired chat.");
    // Reuses the tooltip, so screen readers and the pointer give the same warning when the text
    // changes.
    withdrawButton_->setAccessibleDescription(withdrawButton_->toolTip());
}

} // namespace sollerin
