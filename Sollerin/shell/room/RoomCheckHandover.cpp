/*
 * Plays the handover of control to an assistant: consent and its withdrawal, a device lost during
 * a session, the request card and the stage prompt. Grants, peers and sessions are written
 * straight into room_, so no real peer takes part; updateControls or renderHandoff then redraws
 * the widgets, and the expectations read them. withdrawal and deviceLoss clear what they set up
 * and can follow one another. requestCard and stagePrompt end with their panel filled in, ready
 * for the picture.
 */
#include "Sollerin/shell/room/RoomCheck.h"

#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/shell/CameraOverlayView.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/stage/PresentationScreen.h"
#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/video/AvatarFeed.h"
#include "platform/ui/Kit.h"

#include <QClipboard>

namespace sollerin {
namespace {

const DeviceStartPeer codexPeer{.client = "codex", .standard = true};

bool allHidden(std::initializer_list<const QWidget*> widgets)
{
    return std::ranges::all_of(widgets, &QWidget::isHidden);
}

bool titlesFit(std::initializer_list<const ui::Button*> buttons)
{
    // A title needs 8 units of room beyond its own width: one that is 100 wide fits a button of
    // 108 but not of 107.
    return std::ranges::all_of(buttons,
                               [](const auto* each) { return each->contentWidth() + 8 <= ui::frameOf(each).width(); });
}

} // namespace

std::shared_ptr<LiveVoice> RoomCheck::installSession()
{
    room_.live_ = LiveVoice::create({.code = "DFAFFA841215",
                                     .panel = {room_.outcome_, room_.note_, room_.detail_, room_.primary_, room_.stop_,
                                               room_.act(&PracticeRoom::idle)},
                                     .turnLimit = 30,
                                     .practice = PracticeInput::paired});
    // Hooks the room to the session that was just stored in live_. Without it a finished phase
    // would not reach showPhase, and so the grant would not be ended.
    room_.observePracticeState();
    return room_.live_;
}

void RoomCheck::withdrawal()
{
    // A grant without a session stands for consent given before a conversation has begun.
    room_.setLiveGrant(PracticeRoom::LiveGrant{});
    room_.updateControls();
    const auto* button = room_.withdrawButton_;
    expect(!room_.delegationPanel_->isHidden() && !button->isHidden() && button->isEnabled());
    expect(button->title() == "Withdraw Consent" && button->height() >= 44);
    expect(allHidden({room_.primary_, room_.stop_, room_.provider_, room_.paired_}) &&
           !room_.devicesButton_->isEnabled());

    room_.withdrawButton_->click();
    expect(!room_.handedOver() && room_.delegationPanel_->isHidden() && !room_.live_ && !room_.devices_->isOn());
    // Reads the reason and clears it in one step, so the next scenario starts without an old
    // failure.
    expect(std::exchange(room_.lastHandoffFailure_, std::nullopt) == "revoked");
}

void RoomCheck::deviceLoss(Ending ending)
{
    const auto session = installSession();
    // endDelegation returns the room to idle after a delegated session unless it is solo. This
    // flag therefore keeps the finished session on the panel, along with the "Check Zoom" line
    // expected below.
    session->soloRequested = true;
    session->openRequested = true;
    room_.setLiveGrant(PracticeRoom::LiveGrant{.session = session});

    auto& workspace = *room_.workspace_;
    workspace.grant([] { return true; });
    // Opening comes first, because stage_prepare has to name the stage id and revision that it
    // returns.
    const auto opened = workspace.control("stage_open", {{"height", 720}});
    expect(textAt(opened, "stageId") && integerAt(opened, "revision"));
    expect(succeeded(workspace.control(
        "stage_prepare", {{"stageId", opened["stageId"]}, {"revision", opened["revision"]}, {"target", "window"}})));
    expect(!workspace.previewForTesting().isNull());
    room_.updateControls();
    expect(room_.stop_->isHidden() && !room_.delegationPanel_->isHidden());

    const QString loss = message(DeviceLoss::streamInterrupted);
    // The loss can arrive after the handoff was revoked or while it still stands. The expectations
    // below are shared, so both orders must leave the same panel.
    if (ending == Ending::revokedThenDone)
        room_.devices_->revokeHandoff();
    room_.devices_->interrupt(loss);
    room_.updateControls();

    expect(!room_.handedOver() && !room_.devices_->isOn() && allHidden({room_.delegationPanel_, room_.primary_}));
    // The session stays in live_ after it finishes, so that the panel can still show the reason
    // until the user chooses Done.
    expect(room_.live_ == session && session->phase() == VoicePhase::finished && room_.note_->text() == loss);
    expect(!room_.stop_->isHidden() && room_.stop_->isEnabled() && room_.stop_->title() == "Done");
    expect(!room_.handoverHint_->isHidden() && room_.handoverHint_->text().contains("Mute its mic"));
    expect(room_.sound_->text().contains("Check Zoom"));
    expect(!workspace.open() && !workspace.canOpen() && workspace.previewForTesting().isNull());
    expect(textAt(room_.screen_->controlStatus(), "screenAudience") == "closed");

    if (ending == Ending::revokedThenDone)
        room_.stop_->click();
    else
        room_.stopConversation();
    expect(!room_.live_ && !room_.handedOver() && !room_.devices_->isOn() &&
           allHidden({room_.stop_, room_.handoverHint_}));
}

void RoomCheck::requestCard()
{
    const auto ask = [this] {
        // Each call makes a new window id, so a tick that belongs to an earlier request no longer
        // matches. The id is returned for the ticks below.
        room_.macRequest_ = codexPeer;
        room_.requestWindow_ = QUuid::createUuid();
        room_.renderHandoff();
        return *room_.requestWindow_;
    };

    // An hour of the watch's ticks must not wear the request out, and only its own tick may end it.
    const auto id = ask();
    // 1200 ticks in an hour is one every 3 seconds.
    for (int tick = 0; tick < 1200; ++tick)
        room_.checkMacRequest(id, true);
    // A tick that reports the end under a foreign id must leave the request standing.
    room_.checkMacRequest(QUuid::createUuid(), false);
    expect(room_.macRequest_ && !room_.requestCard_->isHidden() && !room_.rememberMac_->isChecked());
    requestVariants();
    room_.checkMacRequest(id, false);
    expect(!room_.macRequest_ && room_.requestCard_->isHidden());

    delegatedControls();
    ask();
    expect(apart(
        {room_.dismissRequest_, room_.requestTitle_, room_.requestSummary_, room_.rememberMac_, room_.consentButton_}));
    expect(titlesFit({room_.dismissRequest_, room_.consentButton_, room_.screenButton_, room_.startPersonal_,
                      room_.copyHandoffButton_, room_.peekButton_, room_.stopStageButton_, room_.withdrawButton_}));
}

void RoomCheck::requestVariants()
{
    const std::pair<PracticeRoom::RequestState, const char*> variants[] = {
        {{.request = true, .dismissed = true}, "kept control"},
        {{.finished = true}, "Choose Done"},
        {{.request = true}, "teal button"},
    };
    // The card follows asking, but the button title follows request alone. The dismissed row has
    // request true and asking false: the card is hidden, yet the title stays "Handover…". The
    // plain request comes last and leaves the card open.
    for (const auto& [state, hint] : variants) {
        room_.renderRequest(state);
        const bool asking = state.request && !state.dismissed;
        expect(room_.requestCard_->isHidden() != asking && room_.consentButton_->isEnabled() == asking);
        expect(room_.handoverHint_->text().contains(hint));
        expect(room_.screenButton_->title() == (state.request ? "Handover…" : "Screen…"));
    }
}

void RoomCheck::delegatedControls()
{
    installSession()->previewForTest();
    expect(room_.stop_->title() == "Stop");
    room_.localStageOwner_ = room_.pairedController_ = codexPeer;
    // The peer is the same in both passes, so the title must follow the chosen provider.
    for (const int client : {1, 0}) {
        room_.provider_->setCurrentIndex(client);
        room_.renderHandoff();
        expect(room_.copyHandoffButton_->title() == (client == 0 ? "Copy Codex prompt" : "Copy Claude prompt"));
    }

    // A peer that does not run gets no guidance, so there is nothing to copy.
    room_.copyHandoffPrompt();
    expect(!room_.guidance(codexPeer) && QApplication::clipboard()->text().isEmpty() &&
           !room_.copyHandoffButton_->isEnabled());
    room_.renderMicAction(PracticeRoom::MicAction::start);
    expect(room_.startPersonal_->title().trimmed() == "Start talking");

    // Stopping the stage ends the access to the screen but not the handover. That takes
    // withdrawConsent, which also clears the session.
    room_.stopStage();
    expect(room_.handedOver() && !room_.peekButton_->isEnabled() && !room_.stopStageButton_->isEnabled());
    expect(room_.delegationDetail_->text().startsWith("Screen stopped") &&
           room_.handoverHint_->text().contains("access has ended"));
    room_.withdrawConsent();
    expect(!room_.handedOver() && !room_.live_);
}

void RoomCheck::stagePrompt()
{
    // clients has moved both lists to index 1, so the profile is set back before orla is
    // activated.
    room_.profile_->setCurrentIndex(0);
    activate(orla());
    room_.localStageOwner_ = Peer();
    const auto* copy = room_.copyHandoffButton_;
    const auto* microphone = room_.startPersonal_;
    for (const int client : {0, 1}) {
        room_.provider_->setCurrentIndex(client);
        room_.progress_->setText("PERSONAL CHAT    /    " + title(room_.selectedClient()).toUpper());
        room_.renderHandoff();
        expect(!room_.delegationPanel_->isHidden() && !copy->isHidden() && !copy->isEnabled());
        expect(copy->title() == (client == 0 ? "Copy Codex prompt" : "Copy Claude prompt"));
        expect(!room_.withdrawButton_->isHidden() && microphone->isHidden());
    }

    // This has to follow the loop, because renderHandoff hides the microphone button again.
    room_.renderMicAction(PracticeRoom::MicAction::start);
    expect(!microphone->isHidden() && microphone->isEnabled() && microphone->symbol() == "mic.fill" &&
           microphone->action);
    expect(microphone->accessibleName() == "Start talking" && microphone->keyEquivalent() == Qt::Key_unknown);
    expect(microphone->width() >= 280 && microphone->height() >= 48 && liesInside(microphone) && copy->width() >= 280);
    expect(apart({room_.outcome_, microphone, room_.note_}) && room_.outcome_->y() < microphone->y() &&
           microphone->y() < room_.note_->y());
    // childAt returns the topmost child at that point, so this also catches a widget that lies
    // over the button and would take its clicks.
    expect(room_.sidePanel_->childAt(microphone->geometry().center()) == microphone);
    expect(!room_.live_ && !room_.devices_->isOn());

    // From here on the values just fill the picture. The overlay is updated after the feed's
    // labels are set, because it draws from the feed.
    auto& feed = *room_.feed_;
    feed.setSignalBadge(AvatarSignalBadge::notListening);
    feed.setBadgeCaption(std::nullopt);
    feed.setAgentLabel("Claude Code");
    feed.setModelLabel("Claude Opus 5.5");
    room_.stage_->cameraOverlay()->update(room_.displayName(), feed);
    room_.copyHandoffButton_->setEnabled(true);
    room_.outcome_->setText("Control handed over");
    room_.note_->setText(
        "Talk without saying my name. Your chat receives speech as text, including asides. Stop if anyone else joins.");
    room_.delegationDetail_->setText("Remembered on this Mac. Microphone off. Wait for Listening before speaking.");
}

} // namespace sollerin
