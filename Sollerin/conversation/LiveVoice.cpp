/*
 * Creates a session, moves it through its phases, keeps its panel up to date and takes it down
 * again. The rest of the class goes on through setPhase, after and display, which do nothing once
 * the session has finished. end() reports the reason, forgets the pairing, stops the sound, closes
 * the bridge and writes the last text, in an order that its callbacks depend on. The questions at
 * the bottom combine the shared state to tell whether the session may listen, speak or go on.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/audio/SpeakerTurn.h"
#include "Sollerin/conversation/DirectSpeech.h"
#include "Sollerin/conversation/SessionTerms.h"
#include "Sollerin/conversation/VoiceBridge.h"
#include "Sollerin/listening/InterruptionMonitor.h"
#include "Sollerin/voices/NeuralVoice.h"
#include "platform/ui/Label.h"
#include "platform/ui/Sheet.h"

namespace sollerin {

LiveVoice::LiveVoice(Setup setup)
    : code(std::move(setup.code))
    , host(setup.host)
    , client(setup.client)
    , practice(setup.practice)
    , presentation(setup.presentation)
    , sdkTest(setup.sdkTest)
    , turnLimit(setup.turnLimit)
    , panel_(std::move(setup.panel))
    , challenge_(std::move(setup.challenge))
    , speakerTurn_(std::make_unique<SpeakerTurn>())
    , baseline_(std::make_unique<SpeechBaseline>())
{
}

// The callbacks are attached here and not in the constructor, because a weak reference to the
// session exists only once a shared_ptr owns it.
std::shared_ptr<LiveVoice> LiveVoice::create(Setup setup)
{
    std::shared_ptr<LiveVoice> session(new LiveVoice(std::move(setup)));
    LiveVoice* const self = session.get();
    self->panel_.primary->action = self->weakly([self] { self->act(); });
    self->panel_.stop->action = self->weakly([self] { self->leave(); });
    self->microphone_.onLevel = self->weakly([self](double level) { self->inputLevel(level); });
    self->display("Connecting", "Preparing the private voice connection…", "Microphone off.");
    return session;
}

LiveVoice::~LiveVoice()
{
    // The owner may drop the session without calling end(), so sound and sheet are closed here
    // too. After end() the sheet pointer is null and is not closed twice.
    stopAudio();
    if (draftSheet_)
        ui::endSheet(draftSheet_);
}

// The owner can end the session from any of its callbacks. What was under way then changes no phase, wait or text.
void LiveVoice::setPhase(Phase phase)
{
    // Setting the current phase again changes nothing, so phaseStarted_ keeps the time at which
    // the phase was entered.
    if (phase_ == phase || phase_ == Phase::finished)
        return;
    phase_ = phase;
    phaseStarted_ = uptime();
    // The language prepared for a reply becomes the spoken one as the reply starts, so the
    // indicator does not change early.
    if (phase == Phase::speaking && paired()) {
        spokenLanguage_ = nextLanguage_;
        notify(onReaderChange);
    }
}

void LiveVoice::after(Seconds delay, std::function<void()> action)
{
    // endAfter comes through here as well, so pauses and time limits share deadline_, and stopping
    // it cancels whichever is pending.
    if (phase_ != Phase::finished)
        deadline_.once(delay, weakly(std::move(action)));
}

void LiveVoice::endAfter(Seconds delay, const QString& message)
{
    after(delay, [this, message] { end(message); });
}

void LiveVoice::display(const QString& state, const QString& message, const QString& detail,
                        const std::optional<QString>& primary)
{
    // Keeps the closing text in place once the session has finished. showEnd gets past this by
    // calling writePanel itself.
    if (phase_ != Phase::finished)
        writePanel(state, message, detail, primary);
}

void LiveVoice::writePanel(const QString& state, const QString& message, const QString& detail,
                           const std::optional<QString>& primary)
{
    const bool finished = phase_ == Phase::finished;
    const bool mutes = phase_ == Phase::speaking && !openZoom();

    panel_.state->setText(state);
    panel_.state->setColor(phase_ == Phase::listening ? ui::color::green : ui::color::label);
    panel_.message->setText(message);
    panel_.detail->setText(detail);
    // Without a title the button is disabled and reads "Please wait".
    panel_.primary->setEnabled(primary.has_value());
    panel_.primary->setTitle(primary.value_or("Please wait"));
    if (finished)
        panel_.primary->hide();
    panel_.stop->setTitle(finished ? "Done" : mutes ? "Mute & stop" : "Stop");
    // Passes a copy of the phase, since the callback may end the session and so change phase_
    // while it runs.
    notify(onPracticeState, Phase(phase_));
}

// The same button first ends the session and then, once it has finished, closes the panel.
void LiveVoice::leave()
{
    if (phase_ == Phase::finished)
        notify(panel_.close);
    else if (openZoom())
        end("Voice session stopped. Mute the AI participant in Zoom.");
    else
        end("Voice session stopped. Microphone off.");
}

void LiveVoice::end(const QString& message)
{
    if (phase_ == Phase::finished)
        return;
    // The callbacks below may release the last owner, and this keeps the members valid until the
    // end.
    const auto alive = shared_from_this();

    continuation_.clear();
    // Must come before forgetPairing and the phase change, as it reads the pairing and the phase.
    // Its callback may call end() again, so the phase is tested once more afterwards.
    reportPersonalEnd(message);
    if (phase_ == Phase::finished)
        return;

    // Worked out before forgetPairing clears profileSent_ and the other reader state. A failure
    // recorded earlier is kept.
    const bool readerFails = !listeningFailure_ && readerPending();
    if (readerFails)
        listeningFailure_ = profileSent_ ? "profileChanged" : "sessionChanged";
    forgetPairing();
    setPhase(Phase::finished);
    // Work that was started under the old number, such as a quiet retry, sees the difference and
    // does nothing.
    ++request_;
    for (Timer* timer : {&deadline_, &soloTimer_, &routeWatch_, &sharingWatch_, &quietRetry_, &onsetCheck_})
        timer->stop();
    resetTurnTiming();

    stopAudio();
    notify(onAvatarStop);
    if (draftSheet_)
        ui::endSheet(std::exchange(draftSheet_, nullptr));
    bridge_.reset();

    // Comes after the audio and bridge are down, so the panel does not announce the end while
    // something still plays.
    showEnd(message);
    if (readerFails)
        notify(onListeningFailure, *listeningFailure_);
}

void LiveVoice::reportPersonalEnd(const QString& message)
{
    // Taking the callback out first means that it runs at most once, even if it ends the session
    // itself.
    const auto report = std::exchange(onPersonalEnd, nullptr);
    const bool personal = privateChat() && verifiedClient_ && !openRequested && !readerOpening_;
    // A session that never pinned a capture route, got local authorization or reached the
    // permission prompt is not reported.
    const bool begun = pinnedCaptureRoute_ || localVoiceAuthorized_ || phase_ == Phase::permission;
    if (report && personal && begun && !launchSettings().offscreen)
        report(
            personalEndReason(message, phase_, {.privacy = isHeld(phase_) || offRecord_, .limit = !repliesRemain()}));
}

// Runs before the phase becomes finished, so the later callbacks of end() already find no pairing.
// completed_ is left alone because showEnd still needs it.
void LiveVoice::forgetPairing()
{
    invitation_.reset();
    verifiedClient_ = false;
    assistantWaiting_ = false;
    personalDeadline_ = 0;
    stageWindow_.reset();
    localVoiceAuthorized_ = false;
    personalPeerCurrent = nullptr;

    validateReaderStart_ = nullptr;
    readerOpening_ = false;
    readerProfile_.reset();
    profileNext_.reset();
    profileSent_.reset();

    pinnedCaptureRoute_.reset();
    pinnedShare_.reset();
    lastInputLevel_.reset();

    soloStarted_ = false;
    openStarted_ = false;
    soloDeadline_ = 0;
    quietSince_.reset();
    soloReply_.clear();
    micCheck_.clear();

    interruptScope_ = false;
    cutPending_ = false;
    cutBadgeUntil_ = 0;
    forgetReactions();
}

// Also runs from the destructor, possibly a second time, so each pointer is tested before use.
// They are emptied before the stop call, and code that runs during it finds no player.
void LiveVoice::stopAudio()
{
    microphone_.cancel();
    speakerTurn_->cancel();
    // The avatar may hold on to a playback as its clock, so letting go of it would not stop it.
    if (const auto playback = std::exchange(micPlayback_, nullptr))
        playback->cancel();
    if (const auto player = std::exchange(localPlayer_, nullptr))
        player->stop();
    preparedOutput_.reset();
    interruptMonitor_.reset();
    utterance_.reset();
    renderer_.reset();
    dropNeuralVoice();

    floor_.mute();
    playbackID_.reset();
    heldTake_.reset();
    nextLine_.reset();
    queuedTake_.reset();
    waitingForTail_ = false;
}

void LiveVoice::showEnd(QString message)
{
    // With Zoom open this session cannot promise that the microphone is off, so those sentences
    // are cut from the message.
    if (openZoom())
        message.remove("Microphone off.").remove("Your microphone is off.");
    // A session limited to 3 replies that completed 3 ends as "3 answers complete". An ongoing one
    // has no such number to reach.
    const bool complete = !ongoingLocal_ && completed_ == turnLimit;
    const char* detail = "Microphone off. Choose Done for a new test.";
    if (openZoom() || (timingPlan && remoteOutput()))
        detail = "App audio stopped. Mute the AI participant in Zoom now. Choose Done to return.";
    else if (!practice)
        detail = "No more audio will be sent. Choose Done to return to the host panel.";
    writePanel(complete ? QString::number(completed_) + " answers complete" : "Session ended", message, detail, {});
}

void LiveVoice::resetTurnTiming()
{
    timing_ = {};
    notify(onTimingMetrics, TimingMetrics());
}

void LiveVoice::reportTimes(TurnTiming::Moment ready, TurnTiming::Moment firstAudio)
{
    const TimingMetrics metrics = timing_.metrics(ready, firstAudio);
    notify(onTimingMetrics, metrics);
    // The text line goes out only once a reply is ready. Earlier calls, such as the one at the
    // start of decoding, update just the metrics.
    if (ready)
        notify(onTiming, timingLine(metrics));
}

bool LiveVoice::remoteInput() const
{
    // The device names are seen from the other program: what it plays to the virtual speaker is
    // this session's input, and the virtual mic carries this session's output.
    return virtualRoute && virtualRoute->selection().contains(DeviceSelection::speaker);
}

bool LiveVoice::remoteOutput() const
{
    return virtualRoute && virtualRoute->selection().contains(DeviceSelection::mic);
}

bool LiveVoice::pairReady() const
{
    return virtualRoute && virtualRoute->verify() && virtualRoute->speakerReady() && virtualRoute->micReady();
}

bool LiveVoice::directZoom() const
{
    // remoteInput() is false without a virtual route, so it must stand before the last test, which
    // uses the pointer.
    return soloRequested && paired() && !presentation && !sdkTest && !reviewEveryQuestion && remoteInput() &&
           remoteOutput() && virtualRoute->usesBlackHole();
}

SoloAddressing LiveVoice::effectiveAddressing() const
{
    // An addressing that was consented to wins over the current setting, so changing the setting
    // has no effect while one is held. Waiting for a name falls back to the default.
    return waitingForName_ ? SoloAddressing() : consentedAddressing_.value_or(addressing);
}

bool LiveVoice::contextual() const
{
    return directZoom() && effectiveAddressing().mode == SoloAddressing::Mode::contextual;
}

bool LiveVoice::allowsOngoing() const
{
    return ongoingRequested && privateChat() && !openRequested && !avatarDeadline && !hasReaderStart();
}

bool LiveVoice::withinPersonalChat(double now) const
{
    // A deadline of zero means that no personal chat is running, as after forgetPairing.
    if (!std::isfinite(now) || personalDeadline_ <= 0)
        return false;
    if (!ongoingLocal_)
        return now < personalDeadline_;
    // An ongoing chat is bound by the deadline only while its stage window is accepted and local
    // voice is not authorized. With a deadline of 100 and a time of 120, a limited chat is over
    // but an authorized ongoing one continues.
    const bool onlyHandedOver = stageWindow_ && stageWindow_->accepted && !localVoiceAuthorized_;
    return allowsOngoing() && (!onlyHandedOver || now < personalDeadline_);
}

std::optional<QString> LiveVoice::pairedAssistantTitle() const
{
    if (paired() && verifiedClient_ && bridgeRunning() && withinPersonalChat(uptime()))
        return title(client);
    return std::nullopt;
}

bool LiveVoice::attributionAllowed() const
{
    // A contextual session that has started needs none of the conditions for a local chat below.
    if (contextual() && soloStarted_)
        return true;
    return naturalLocal_ && ongoingLocal_ && allowsOngoing() && localVoiceAuthorized_ && !reviewEveryQuestion &&
           !isHeld(phase_) && !offRecord_ && !stageWindow_;
}

bool LiveVoice::authorizedToListen() const
{
    // Consent, peer and ongoing state matter just for natural local listening. Other sessions pass
    // here.
    return !naturalLocal_ || (localVoiceAuthorized_ && peerCurrent() && allowsOngoing());
}

std::optional<QString> LiveVoice::indicatorLanguage() const
{
    if (!pairedAssistantTitle())
        return std::nullopt;
    // Before the first reply nothing has been spoken, so the default language stands in.
    return spokenLanguage_ ? spokenLanguage_ : defaultSpeechLanguage();
}

std::optional<QString> LiveVoice::defaultSpeechLanguage() const
{
    // The engines other than the system one are treated as English, whatever system voice is
    // selected.
    if (selectedEngine != VoiceEngine::system)
        return "en";
    if (const auto voice = selectedVoice ? selectedVoice : voiceOf(voiceHost()))
        return voice->language;
    return std::nullopt;
}

bool LiveVoice::canSpeak() const
{
    // A session with no practice mode also comes through here and needs a voice for its host.
    // Paired and excerpt sessions depend on the selected engine instead.
    if (!isOneOf(practice, PracticeInput::paired, PracticeInput::excerpt))
        return voiceOf(host).has_value();
    return selectedEngine == VoiceEngine::system ? selectedVoice.has_value() : isInstalled(selectedEngine);
}

} // namespace sollerin
