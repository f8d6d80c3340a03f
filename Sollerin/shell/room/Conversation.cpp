/*
 * Starts, labels, configures and stops the room's voice session, which is held in live_ one at a
 * time. The buttons and the paired chat lead to begin(), which asks mayBegin() for permission,
 * creates the session and hands it through helpers that set its route, personal options and
 * callbacks before any speech starts. Those helpers read live_ and pairedProfileSession_, so both
 * are set first. While the session runs, its callbacks feed the stages, the avatar, the timing
 * graph and the conversation memory. stopConversation() ends whatever is active, be it a live
 * feed, a handover or a plain session.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/avatar/AvatarQuality.h"
#include "Sollerin/avatar/FaceController.h"
#include "Sollerin/avatar/PortraitStyle.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/control/LocalControlServer.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/conversation/PersonalChatSettings.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime/LiveFeedController.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/voices/ConversationMemory.h"
#include "Sollerin/voices/HostProfiles.h"
#include "platform/ui/Kit.h"

#include <QClipboard>

namespace sollerin {
namespace {

constexpr int personalTurnLimit = 30;
// Applies outside personal chat, where begin() also marks the session as an SDK test.
constexpr int rehearsalTurnLimit = 2;

// Picks the help text for a paired session that has a device route. The order of the tests
// matters: without direct mode the other fields are ignored, and contextual addressing wins over
// keepOpen.
QString soloHelp(const DeviceController::SoloMode& solo)
{
    if (!solo.direct)
        return "Audio stays on this Mac. Only addressed or confirmed questions go to your chat. Start speaking only with permission. Stop devices ends sharing.";
    if (solo.address.mode == SoloAddressing::Mode::contextual)
        return "Solo Zoom · Your paired chat checks final speech, including asides, to decide when to reply. Stop if anyone joins.";
    return solo.keepOpen ? "Solo Zoom · Keep mic open. Mute in Zoom when done. Stop if anyone joins."
                         : "Solo Zoom · Check the mic for each turn. Muting between replies can add a short delay.";
}

} // namespace

// The sample and microphone buttons call begin() with an empty SessionStart, so they end in a
// plain start(). The other buttons go through methods that do checks or cleanup of their own
// first.
void PracticeRoom::wireConversation()
{
    sample_->action = lifetime_.guard([this] { begin(PracticeInput::sample, {}); });
    local_->action = lifetime_.guard([this] { begin(PracticeInput::mic, {}); });
    provider_->action = act(&PracticeRoom::chooseClient);
    paired_->action = act(&PracticeRoom::useChat);
    pasted_->action = act(&PracticeRoom::readCopied);
    timing_->action = act(&PracticeRoom::openTiming);
    demo_->action = act(&PracticeRoom::previewVoice);
    meetingSignals_->readState = lifetime_.guard([this] { return signalState(); });
}

// Creates and launches a session. A refused call returns before the labels, live_ or the pairing
// id change, though mayBegin() may have put a reason in the help text.
void PracticeRoom::begin(PracticeInput input, const SessionStart& start)
{
    if (!mayBegin(input, start))
        return;
    labelSession(input, start);

    const auto profile = currentProfile();
    // A copied reply takes its voice host from the selected profile here, at creation. A paired
    // session starts with the displayed host and has the whole profile installed further down.
    const auto session = LiveVoice::create({
        .code = LiveVoice::drawCode(),
        .panel = {outcome_, note_, detail_, primary_, stop_, act(&PracticeRoom::idle)},
        .presentation = settings_.personalPresentation,
        .sdkTest = !personalChat(),
        .turnLimit = personalChat() ? personalTurnLimit : rehearsalTurnLimit,
        .practice = input,
        .challenge = word_,
        .host = input == PracticeInput::excerpt && profile ? profile->voiceHost() : displayedHost(),
        .client = selectedClient(),
    });
    // Set before the helpers below run, because they configure the session through live_ and not
    // through an argument.
    live_ = session;
    // A new id for each session. timingTool() passes it on with its requests to the timing
    // history.
    signalPairing_ = QUuid::createUuid();
    // routeSession() and personalizeSession() both branch on this flag, so it must be set before
    // either is called.
    pairedProfileSession_ = input == PracticeInput::paired;

    routeSession(start);
    if (personalChat()) {
        personalizeSession(start);
        // If the profile cannot be installed, the session ends here, before its callbacks are
        // connected and before it can start listening or speaking.
        if (pairedProfileSession_ && profile && !session->installHostProfile(*profile))
            return session->end("Profile unavailable. Start a new conversation after checking Host Profiles.");
    }
    // Asked after routeSession(), which sets the route and the solo request on the session.
    if (session->directZoom())
        prepareSoloSession(start);
    // Callbacks are connected before the launch below, so that turns and playback from the very
    // start of the session reach the room.
    followSession();
    observePracticeState();
    updateControls();

    // An offer takes precedence over an excerpt, and a start with neither is a plain one. This
    // comes last because the session must be fully configured by now.
    if (start.offer)
        session->offerSignedChat(*start.offer);
    else if (start.excerpt)
        session->readExcerpt(*start.excerpt);
    else
        session->start();
}

// Decides whether a session may start now. It is more than a query: it can write a reason to the
// help text and can try to restore a pending host profile.
bool PracticeRoom::mayBegin(PracticeInput input, const SessionStart& start)
{
    if (feedActive() || maintaining())
        return false;
    const bool paired = input == PracticeInput::paired;
    // A personal presentation accepts nothing but a paired chat, with devices off and the viewer
    // visible.
    if (settings_.personalPresentation && !(paired && !devices_->isOn() && viewer_ && viewer_->isVisible())) {
        help_->setText("Open the viewer, then connect your chat for this Zoom presentation.");
        return false;
    }
    // The one unpaired case that may run with devices on: timed speech played as an excerpt, when
    // timing is available and there is an audio route.
    const bool timedIntoMic =
        start.timedSpeech && input == PracticeInput::excerpt && timingAvailable() && devices_->audio();
    // With devices off this test passes. With devices on, a paired chat needs them ready, and any
    // other input must be the timed speech above.
    if (devices_->isOn() && !(paired ? devices_->ready() : timedIntoMic))
        return false;

    const bool rehearsal = isOneOf(input, PracticeInput::sample, PracticeInput::mic);
    // Personal chat takes paired and excerpt input; rehearsal takes sample and mic, and only once
    // ready_ is set. For example, mic in personal chat gives rehearsal true and suitsMode false,
    // so it is refused.
    const bool suitsMode = personalChat() ? !rehearsal : rehearsal && ready_;
    // A session in live_ blocks a second one, so begin() cannot replace a running session.
    if (!suitsMode || live_ || settings_.checkingRoom || shuttingDown_)
        return false;

    // A pending profile gets one attempt at restoring. If it is still pending afterwards the start
    // is refused, so the session does not speak with a voice other than the selected one.
    if (personalChat() && !settings_.personalPresentation && hostProfiles_->pending()) {
        hostProfiles_->restoreIfAvailable();
        if (hostProfiles_->pending()) {
            help_->setText(
                "The selected profile is unavailable. Choose an available voice and avatar in Host Profiles.");
            return false;
        }
    }
    return true;
}

// Sets the progress and help lines and swaps the start choices for the primary and stop buttons.
// It runs before live_ is assigned, so it works from its arguments and the settings alone.
void PracticeRoom::labelSession(PracticeInput input, const SessionStart& start)
{
    // Tested before the input kind, because timed speech can arrive as an excerpt and would
    // otherwise be labelled as a copied reply.
    if (start.timedSpeech) {
        progress_->setText(QString("SPEECH TIMING    /    %1 REPEATS").arg(start.timedSpeech->repeats()));
        help_->setText(QString::number(start.timedSpeech->pauseMs()) +
                       " ms of silence between phrases. Stop cancels the sequence. No input or chat.");
    } else if (input == PracticeInput::excerpt) {
        progress_->setText("COPIED REPLY    /    MIC OFF");
        help_->setText("You selected one reply for local playback. No assistant connection or microphone is active.");
    } else if (input == PracticeInput::paired) {
        // Chooses the wording that warns that asides are sent too. It needs ongoing and natural
        // listening, no review of every question, devices off and a known peer.
        const bool natural = personalSettings_->ongoing() && personalSettings_->natural() &&
                             !personalSettings_->reviewAll() && !devices_->isOn() && localServer_->handoffPeer();
        progress_->setText("PERSONAL CHAT    /    " + title(selectedClient()).toUpper());
        help_->setText(
            natural ? "One-to-one only. Speech, including asides, goes to this chat as text. Stop ends listening."
                    : "Only addressed or confirmed text goes to your chosen chat. Stop ends pairing and playback.");
    } else {
        progress_->setText(input == PracticeInput::mic ? "VOICE   /   ON THIS MAC" : "SAMPLES   /   MIC OFF");
    }
    // Comes after the branches above so that the sharing instructions replace whichever help text
    // they chose.
    if (settings_.personalPresentation)
        help_->setText(
            "Share Sollerin™ Screen only. Leave this Mac’s meeting audio and camera off. Stop screen sharing in Zoom when done.");

    provider_->hide();
    for (auto* choice : {sample_, local_, paired_, pasted_, timing_})
        choice->hide();
    primary_->show();
    stop_->show();
}

// Gives timed speech and paired sessions the device audio as their route. Other sessions, such as
// a copied reply, are left without one set here.
void PracticeRoom::routeSession(const SessionStart& start)
{
    live_->timingPlan = start.timedSpeech;
    if (start.timedSpeech || pairedProfileSession_)
        live_->virtualRoute = devices_->audio();
    if (!pairedProfileSession_ || !live_->virtualRoute)
        return;

    // Reached just by a paired session that has a route, so other sessions leave the solo mode
    // untaken.
    const auto solo = devices_->takeSoloMode();
    live_->soloIdle = devices_->soloIdle();
    live_->avatarDeadline = devices_->avatarDeadline();
    live_->soloRequested = solo.direct;
    live_->addressing = solo.address;
    live_->openRequested = solo.keepOpen;
    // Replaces the general pairing text that labelSession() wrote, since it now matters how the
    // microphone is handled.
    help_->setText(soloHelp(solo));
}

// Copies the voice, listening and reply preferences into a personal session and connects its
// reports back to the room. It needs live_ and pairedProfileSession_ to be set.
void PracticeRoom::personalizeSession(const SessionStart& start)
{
    LiveVoice& session = *live_;
    const auto& peer = localServer_->handoffPeer();
    session.selectedVoice = effectiveVoice();
    session.selectedEngine = engine();
    // Ongoing listening is for a paired session with devices off, outside a presentation and not
    // started by the reader. Natural listening below builds on this value, so it must be worked
    // out first.
    session.ongoingRequested = pairedProfileSession_ && !settings_.personalPresentation && !devices_->isOn() &&
                               !start.readerStart && personalSettings_->ongoing();
    // Speech without a name goes only to an assistant whose process was verified when it asked for the session.
    session.naturalRequested = session.ongoingRequested && personalSettings_->natural() && peer &&
                               peer->handoffClient() == selectedClientWord() && !viewer_;
    session.continuationRequested = personalSettings_->keepListening();
    session.reviewEveryQuestion = personalSettings_->reviewAll();
    session.responseMode = currentResponseMode(displayedHost());
    session.earlySpeech = Defaults::standard().boolean("speech.early").value_or(false);

    session.onConfirmedPersonalReply = whileLive([this] { rememberConfirmedReply(); });
    session.onTimingMetrics = whileLive([this](const TimingMetrics& metrics) { showVoiceTiming(metrics); });
    session.onHostProfileApplied = whileLive([this](const HostProfile& profile) {
        // Clears the request only if it is the profile just applied. If another one was requested
        // in the meantime, that request stays outstanding.
        if (requestedLiveProfile_ == profile)
            requestedLiveProfile_.reset();
        hostProfiles_->didApply(profile);
    });
}

// Called for direct Zoom sessions. A listening failure there stores its reason and withdraws the
// handoff.
void PracticeRoom::prepareSoloSession(const SessionStart& start)
{
    live_->setReaderStart(start.readerStart);
    // idlePolicy_ is dereferenced here, so it must be set before a direct session begins.
    live_->configureInterruption({interruptionPreference_, acknowledgmentPreference_, *idlePolicy_});
    live_->onListeningFailure = whileLive([this](const QString& reason) {
        lastHandoffFailure_ = reason;
        revokeHandoff();
    });
}

// Connects the session's events to the room. The avatar callbacks are added last and only if a rig
// or drawing is wanted at this moment, so the choice is fixed when the session begins.
void PracticeRoom::followSession()
{
    live_->onReaderChange = act(&PracticeRoom::refreshCameraOverlay);
    live_->onPrivateTurn = whileLive([this](const QString& line) { workspace_->appendTurn(line); });
    live_->onSpeechLevel = whileLive([this](double level) {
        // Read at every level report, so that turning on reduced motion stops the ring pulse in
        // the middle of a session.
        if (SystemConditions::current().reduceMotion)
            return;
        for (auto* stage : stages())
            stage->pulseRing(level);
    });
    if (!wantsRig() && !wantsDrawing())
        return;

    live_->onAvatarPlayback = whileLive(
        [this](const Json& score, const std::shared_ptr<AvatarPlaybackClock>& clock) { playMotion(score, clock); });
    live_->onAvatarDrain = whileLive([this] { stopMotion(); });
    // Draining just stops the motion, while a stop also clears the accompanying cue and redraws
    // the pose, so the face does not hold an expression from speech that was cut off.
    live_->onAvatarStop = whileLive([this] {
        stopMotion();
        faces_->accompany(std::nullopt, faceContext(), uptime());
        updateFacePose();
    });
}

// Stores new metrics and redraws the graph, then may add a head bob at the moment the voice first
// comes in.
void PracticeRoom::showVoiceTiming(const TimingMetrics& metrics)
{
    // Compares the new metrics with the stored ones, so it must run before the assignment below.
    // If voiceInMs is missing from one report and present in the next two, this is true for the
    // first of those two and false for the second.
    const bool voiceCameIn = metrics.contains("voiceInMs") && !voiceTiming_.contains("voiceInMs");
    voiceTiming_ = metrics;
    refreshGraph();
    if (!voiceCameIn || livePhase() != VoicePhase::speaking || devices_->isOn())
        return;
    const auto context = faceContext();
    // The pose is refreshed only if the face controller accepts the cue.
    if (context.fastCues && liveFeed().settings().current().expressive &&
        faces_->accompany("head_bob", context, uptime(), true))
        updateFacePose();
}

// Creates the memory on first use and keeps ownership, so callers get a reference that is never
// null.
ConversationMemory& PracticeRoom::conversationMemory()
{
    if (!conversationMemory_)
        conversationMemory_ = std::make_unique<ConversationMemory>();
    return *conversationMemory_;
}

// Records the settings in use when the user's chat confirmed a reply. Nothing is recorded while
// devices are on, during a presentation, a room check or shutdown.
void PracticeRoom::rememberConfirmedReply()
{
    if (shuttingDown_ || settings_.checkingRoom || devices_->isOn() || settings_.personalPresentation)
        return;

    const auto profile = currentProfile();
    // The resolved engine is stored, so the record names what the session's choice came to.
    const VoiceEngine used = resolved(live_->selectedEngine);
    // Used when no profile is selected: the word "system", or the engine's label in lower case.
    const QString builtInVoice =
        used == VoiceEngine::system ? "system" : labelOf(used, displayedHost(), std::nullopt).toLower();
    const auto style = PortraitStyle::read(displayedHost());
    // Lips are held between 0.45 and 1.25 and gesture is capped at 1.3, so a style with lips 0.2
    // and gesture 1.6 is stored as 0.45 and 1.3. If parsing yields nothing, the reply is not
    // recorded.
    const auto settings = ConversationMemory::Settings::parse({
        {"engine", voiceEngineWords.word(used)},
        {"voice", profile ? profile->voice : builtInVoice},
        {"graphics", AvatarQuality::modeWords.word(AvatarQuality::shared().mode())},
        {"style", shows3D() ? "3d" : "2d"},
        {"response", responseModeWords.word(live_->responseMode)},
        {"earlySpeech", live_->earlySpeech},
        {"lips", std::clamp<double>(style.lips, 0.45, 1.25)},
        {"gesture", std::min<double>(style.gesture, 1.3)},
        {"distance", double(style.distance)},
        {"natural", live_->naturalLocal()},
        {"idle", naturalIdle_},
    });
    if (settings)
        conversationMemory().recordConfirmed(memoryProfile(), *settings);
}

// Does nothing during a session, so a running conversation must be stopped before the client can
// be changed.
void PracticeRoom::chooseClient()
{
    if (live_)
        return;
    revokeHandoff();
    idle();
}

void PracticeRoom::useChat()
{
    // Withdraws an earlier handoff first, so that the new pairing does not start beside an old
    // one.
    revokeHandoff();
    // Whoever holds Alt, or may be showing this window to others, gets a pairing code in place of an invitation.
    const bool inPrivate = !devices_->isOn() && !settings_.personalPresentation && !viewer_ && screen_->isClosed();
    const bool wantsCode = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    // Without an offer, begin() falls through to a plain start().
    begin(PracticeInput::paired, {.offer = inPrivate && !wantsCode ? localServer_->id() : std::nullopt});
}

void PracticeRoom::readCopied()
{
    // Counts the buttons in the order they are added below: Cancel is 0 and Read aloud is 1.
    // Reordering them means changing this value.
    constexpr int readAloudButton = 1;
    if (!personalChat() || live_ || settings_.checkingRoom || shuttingDown_)
        return;
    const auto line = LiveVoice::excerptLine(QGuiApplication::clipboard()->text());
    if (!line)
        return detail_->setText("Copy a reply of 1–280 characters, then try again. No audio played.");

    auto* const sheet = new ui::Alert("Read this aloud as " + displayName() + "?", *line);
    sheet->addButton("Cancel");
    sheet->addButton("Read aloud");
    // The line is captured by value, so what is read is the text shown in the sheet even if the
    // clipboard changes. begin() checks the room's state again, since that may also have changed
    // while the sheet was open.
    sheet->begin(window(), lifetime_.guard([this, line](int response) {
        if (response == readAloudButton)
            begin(PracticeInput::excerpt, {.excerpt = line});
    }));
}

void PracticeRoom::previewVoice()
{
    if (live_ || !personalChat())
        return;
    begin(PracticeInput::excerpt, {.excerpt = "Hi, I’m " + displayName() +
                                              ". Listen to how I pause. What would you like to explore together?"});
    // begin() can refuse or end the session without reporting it, so live_ is what tells whether
    // the labels should change.
    if (!live_)
        return;
    // Replaces the copied-reply wording that labelSession() gives to any untimed excerpt.
    progress_->setText("VOICE PREVIEW    /    MIC OFF");
    help_->setText("A local sample in your chosen voice. Stop ends the preview. Your microphone stays off.");
}

// Stops the outermost activity first: a live feed, then a handover, and otherwise the plain
// session with its pending requests and timing sheet.
void PracticeRoom::stopConversation()
{
    if (feedActive())
        return stopFeed();
    if (handedOver())
        return withdrawConsent();

    resetMacRequest();
    revokeHandoff();
    if (timingSheet_)
        ui::endSheet(timingSheet_);
    // The local copy keeps naming the same session even if live_ is cleared while it ends.
    if (const auto session = live_) {
        session->end("Conversation stopped. Microphone off.");
        idle();
    }
    updateMenu();
}

} // namespace sollerin
