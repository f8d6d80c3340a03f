/*
 * Shows the state of a handover: the request card, the panel used while a chat is in control, the
 * mic button and the texts around them. renderHandoff is the main entry; it first restores the
 * controls if a handover has ended, gives a trusted chat its chance to be accepted, and then
 * passes the request state to renderRequest, which sets the card and the hint. The wording is
 * chosen from the current state on each call, so rendering again is how the display catches up.
 * guidance picks the advice for a chat by its present scope, and copyHandoffPrompt takes its
 * prompt from there.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/conversation/PersonalChatSettings.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/shell/StatusItem.h"
#include "platform/ui/Kit.h"

#include <QClipboard>

namespace sollerin {
namespace {

QString microphoneSentence(const LiveVoice* session)
{
    // A missing session is treated as finished. That is why the default branch tests the pointer
    // again, while the ready branch can use it directly.
    switch (session ? session->phase() : VoicePhase::finished) {
    case VoicePhase::ready:
        return session->canRetryPersonalAudio() ? "Mic off. Choose Try again within 90 seconds."
                                                : "Microphone off. Wait for Listening before speaking.";
    case VoicePhase::permission:
        return "Waiting for microphone access.";
    case VoicePhase::warmingUp:
        return "Starting microphone…";
    case VoicePhase::listening:
        return "Microphone on.";
    case VoicePhase::speaking:
        return "Mic paused during playback.";
    default:
        return session && session->continuousInput() ? "Mic on · Keep talking." : "Your chat is connected.";
    }
}

} // namespace

void PracticeRoom::renderHandoff()
{
    const bool delegated = handedOver();
    const bool presenting = settings_.personalPresentation;
    const bool finished = livePhase() == VoicePhase::finished;
    // A visible panel without a handover means that the handover has just ended. The controls it
    // had replaced must come back before the panel is hidden further down.
    if (!delegated && !delegationPanel_->isHidden())
        takeBackControls();
    autoAcceptIfTrusted();
    // A waiting Mac request cannot be dismissed this way. Otherwise a dismissal holds for one
    // pairing only: when signalPairing_ changes, the card appears again.
    renderRequest({.request = macRequest_ || standaloneRequest(),
                   .dismissed = !macRequest_ && dismissedFor_ == signalPairing_,
                   .finished = finished && personalChat() && !presenting && !devices_->isOn()});

    const bool resting = !delegated && !live_ && personalChat();
    const bool trusting = macOwner_ || !knownTrust_.empty();
    if (resting) {
        provider_->setEnabled(!macRequest_ && !presenting);
        // With the virtual devices off, their readiness does not matter; with them on, pairing has
        // to wait until they are ready.
        paired_->setEnabled(!macRequest_ && LiveVoice::available() && engineReady() &&
                            (!devices_->isOn() || devices_->ready()));
    }
    withdrawRemembered_->setVisible(resting && trusting && !macRequest_);
    withdrawRemembered_->setTitle(macOwner_ ? "Withdraw Consent" : "Withdraw saved consent");
    // The text makes room for the withdraw button by starting 22 lower. Its height shrinks from 72
    // to 50, so the bottom edge stays at 304 either way.
    ui::setFrame(detail_, withdrawRemembered_->isHidden() ? QRectF(21, 232, 284, 72) : QRectF(21, 254, 284, 50));
    renderMicAction(micAction());

    delegationPanel_->setVisible(delegated);
    copyHandoffButton_->setTitle(selectedClient() == ChatClient::codex ? "Copy Codex prompt" : "Copy Claude prompt");
    // Copying needs a live session whose assistant has been paired, because guidance has nothing
    // to offer without one.
    copyHandoffButton_->setEnabled(delegated && live_ && live_->pairedAssistantTitle() && pairedController_);
    refreshStageControls();
    for (auto* button : {devicesButton_, screenButton_})
        button->setEnabled(!delegated && !presenting);
    if (menuItem_)
        menuItem_->withdraw->setVisible(delegated || trusting);

    if (!delegated) {
        if (finished)
            stop_->show();
        return;
    }
    // The manual controls are hidden while the chat is in charge. takeBackControls is what makes
    // them available again.
    for (auto* button : {primary_, stop_, paired_, pasted_, timing_, signalsButton_, profilesButton_})
        button->hide();
    provider_->hide();
    delegationTitle_->setText(title(selectedClient()) + " · " + displayName());
    delegationDetail_->setText(localStageOwner_ ? localStageDetail() : deviceHandoverDetail());
}

// A handover can end without the room going idle, as when its devices are lost before the chat has connected.
void PracticeRoom::takeBackControls()
{
    // With a session still live, the room is not at rest, so the stop button returns and the
    // primary one only if the session has not finished.
    if (live_) {
        primary_->setVisible(livePhase() != VoicePhase::finished);
        stop_->show();
        return;
    }
    // showRestingControls may put its own words into the help text, so the explanation is saved
    // and written back.
    const QString whyItEnded = help_->text();
    showRestingControls();
    help_->setText(whyItEnded);
}

void PracticeRoom::renderRequest(const RequestState& state)
{
    // A dismissed request hides the card, but the button below keeps its "Handover…" title. That
    // leaves the user a way back, since openScreen clears the dismissal.
    updateRequestCard(state.request && !state.dismissed);
    screenButton_->setTitle(state.request ? "Handover…" : "Screen…");
    screenButton_->setToolTip(state.request ? "Review this chat’s request to control the private Stage."
                                            : "Stage a slide or a browser preview privately.");

    const QString hint = requestHint(state);
    // Hint and help text take turns: an empty hint shows the help, another one hides it.
    handoverHint_->setText(hint);
    handoverHint_->setVisible(!hint.isEmpty());
    help_->setVisible(hint.isEmpty());
}

QString PracticeRoom::requestHint(const RequestState& state) const
{
    // The first match wins, so a finished session is described as finished even if a request is
    // still open.
    if (state.finished && live_ && live_->soloRequested)
        return "Check the AI participant in Zoom. Mute its mic, stop its video and end its screen share if active. Choose Done to return.";
    if (state.finished)
        return "Choose Done to return. Your AI agent can request a new connection from your chat.";
    if (state.request && state.dismissed)
        return "You kept control. Choose Handover… at the top right to review the request again.";
    if (state.request)
        return "Use the teal button to hand over control. Remembering the verified assistant is optional.";
    if (!localStageOwner_)
        return {};
    return screenWithdrawn_
               ? "Screen access has ended. Withdraw Consent disconnects the chat."
               : "Your chat is connected. Copy the prompt only if needed. Stop Screen leaves voice available.";
}

void PracticeRoom::updateRequestCard(bool visible)
{
    requestCard_->setVisible(visible);
    consentButton_->setEnabled(visible);
    for (auto* label : {progress_, outcome_, note_, detail_})
        label->setVisible(!visible);

    if (visible) {
        // A waiting request names its own client, which need not be the selected one. If its word
        // cannot be parsed, the text falls back to the Codex title.
        const auto asking = macRequest_ ? chatClientWords.parse(macRequest_->handoffClient()) : selectedClient();
        requestSummary_->setText(
            title(asking.value_or(ChatClient::codex)) +
            " can control your avatar, Stage and mic. In natural mode, speech including asides goes to your chat as text. Use only one-to-one.");
        requestSummary_->setToolTip(requestSummary_->text());
        // The request window's id is preferred and the pairing id stands in for it. With neither,
        // the card appears without a call for attention.
        const auto id = requestWindow_ ? requestWindow_ : signalPairing_;
        if (id && !settings_.checkingRoom && !shuttingDown_)
            attention_.show(consentButton_, id->toString());
    } else if (cardShowing_) {
        // Reached only when a card that was showing goes away, so repeated calls with false leave
        // these controls alone. They return only if the room is at rest, not when the request led
        // to a handover.
        if (!live_ && personalChat() && !handedOver()) {
            for (auto* control : std::initializer_list<QWidget*>{provider_, pasted_, timing_})
                control->setVisible(!settings_.personalPresentation);
            paired_->show();
        }
        attention_.clear();
        // The tick belonged to this request. Left in place, it would have the next one remembered
        // without the owner choosing so.
        rememberMac_->setChecked(false);
    }
    // Set last, because the branch above needs to know whether the card was showing before this
    // call.
    cardShowing_ = visible;
}

PracticeRoom::MicAction PracticeRoom::micAction() const
{
    if (!localStageOwner_ || !holdsLocalControl(*localStageOwner_) || !live_ || devices_->isOn() || shuttingDown_ ||
        settings_.checkingRoom)
        return MicAction::hidden;
    // Retry is tested before start, in the same order as in beginPersonalAudio, so the button's
    // words match what a press does.
    if (live_->canRetryPersonalAudio())
        return MicAction::retry;
    return live_->canStartPersonalAudio() ? MicAction::start : MicAction::hidden;
}

void PracticeRoom::renderMicAction(MicAction action)
{
    const bool offered = action != MicAction::hidden;
    startPersonal_->setVisible(offered);
    startPersonal_->setEnabled(offered);
    // With the button on offer, the note moves up and spans 238 to 324 instead of 309 to 393.
    // There it overlaps detail_, which is therefore hidden on the next line.
    ui::setFrame(note_, offered ? QRectF(21, 238, 284, 86) : QRectF(21, 309, 284, 84));
    detail_->setVisible(!offered && requestCard_->isHidden());
    if (!offered)
        return;

    const QString words = action == MicAction::retry ? "Try again" : "Start talking";
    startPersonal_->setTitle("  " + words);
    startPersonal_->setAccessibleName(words);
}

QString PracticeRoom::deviceHandoverDetail() const
{
    const QString state = livePhase() == VoicePhase::listening ? "Listening on the virtual speaker."
                          : liveGrant_                         ? "Your chat controls the virtual audio."
                                                               : "Waiting for the paired chat.";
    // A grant in force decides. Only without one does the pending handoff count, and with neither
    // the answer is no.
    const bool managesMic = liveGrant_ ? liveGrant_->manageMic : pendingHandoff_ && pendingHandoff_->manageMic;
    return state + ' ' + (managesMic ? "Mic control applies to the AI participant only." : "Zoom mic control is off.");
}

QString PracticeRoom::localStageDetail() const
{
    // A stopped screen is reported before a trust notice, and both come before the usual line
    // about the microphone.
    if (screenWithdrawn_)
        return "Screen stopped. The chat is still paired.";
    if (!trustNotice_.isEmpty())
        return trustNotice_;
    return (macRemembered_ ? "Remembered on this Mac. " : "This session only. ") + microphoneSentence(live_.get());
}

std::optional<Reply> PracticeRoom::guidance(const std::optional<Peer>& peer) const
{
    // There is advice only for the paired and selected chat while its session is live. The
    // scopeMatches call below may dereference the peer because an empty one has already been
    // turned away here.
    if (shuttingDown_ || !peer || pairedController_ != peer || !live_ || !live_->pairedAssistantTitle() ||
        !localServer_->id() || !isSelectedChat(*peer))
        return std::nullopt;

    QString scope;
    // The order matters: withdrawn screen access hides the other scopes. An owner without virtual
    // devices gets "stage" at first and "audio" once personal voice is active, while "paired"
    // means that nothing has been handed over.
    if (screenWithdrawn_)
        scope = "withdrawn";
    else if (localStageOwner_ == peer && !devices_->isOn())
        scope = live_->personalVoiceActive() ? "audio" : "stage";
    else if (scopeMatches(*peer, live_.get(), devices_->audio().get()))
        scope = "audio";
    else if (!handedOver() && !devices_->isOn())
        scope = "paired";
    return PersonalChatSettings::guidance(scope, selectedClientWord());
}

void PracticeRoom::copyHandoffPrompt()
{
    const auto advice = handedOver() && !settings_.checkingRoom ? guidance(pairedController_) : std::nullopt;
    const auto prompt = advice ? textAt(*advice, "prompt") : std::nullopt;
    // Without a prompt the button is switched off until the next renderHandoff judges it again.
    // The clipboard is left as it was.
    if (!prompt)
        return copyHandoffButton_->setEnabled(false);

    QApplication::clipboard()->setText(*prompt);
    // This message takes the place of the help text only for now; the next renderRequest replaces
    // it with the hint for the current state.
    handoverHint_->setText("Copied. Paste into the same " + title(selectedClient()) +
                           " chat. Your current permissions stay unchanged.");
    handoverHint_->show();
    help_->hide();
}

} // namespace sollerin
