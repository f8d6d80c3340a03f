/*
 * Takes one reply from its text to the report that it was played. The speak method checks the
 * event and either lets the Mac voice speak directly or has a take rendered, which is then played
 * locally or held for the virtual microphone. A long reply can be split, with the rest rendered
 * while the first part plays. Rendering and playback finish in callbacks, which compare the phase
 * and the playback id with those of their own turn, so a late result of an abandoned turn changes
 * nothing. The output device noted at the start must stay the same throughout.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/avatar/AvatarQuality.h"
#include "Sollerin/conversation/DirectSpeech.h"
#include "Sollerin/conversation/SessionTerms.h"
#include "Sollerin/listening/MeetingSignals.h"
#include "Sollerin/voices/NeuralVoice.h"
#include "platform/core/Uuid.h"

namespace sollerin {
namespace {

// Covers everything from the start of preparation to a finished take. Once a take plays, playLocal
// sets a deadline from its length.
constexpr auto preparationTime = 42s;
constexpr auto playbackSlack = 3s;
constexpr auto timedOut = "Playback timed out. No automatic replay.";

// The fixed floor keeps short takes from counting as slow because of start-up costs. A take of 1
// second may need 0.75 seconds, since 0.7 is below the floor; one of 10 seconds may need 7.
bool renderedSlowly(double renderSeconds, double takeSeconds)
{
    return renderSeconds > std::max(0.75, 0.7 * takeSeconds);
}

} // namespace

void LiveVoice::speak(const Json& event)
{
    const auto id = textAt(event, "id");
    const auto text = textAt(event, "text");
    if (!repliesRemain() || !parseUuid(id) || !text)
        return end("The reply did not match this turn.");
    if (const auto issue = replyIssue(*text))
        return end(*issue);
    if (directZoom())
        notify(onPrivateTurn, "Reply draft · " + *text);

    // The baseline for the later checks that the output is unchanged, so it has to be set before
    // anything is prepared or rendered.
    outputDevice_ = currentOutput();
    if (!outputDevice_ || launchSettings().offscreen)
        return end("Playback stopped. Check the Mac’s audio output.");
    if (rehearsal())
        return raiseHand(*id, event);

    beginPreparing(*id, *text);
    // If the turn was ended during the preparation, no voice may start for it.
    if (phase_ != Phase::preparing)
        return;
    // The order matters: audio inside the event is accepted for the SDK test only and refused
    // everywhere else, before a voice is considered. Direct speech yields no take, so it is
    // limited to cases that need none: no avatar to animate, no virtual microphone, no timing plan
    // and no input that is still open.
    if (sdkTest)
        playVerified(event, *text);
    else if (hasKey(event, "pcm48"))
        end("Unexpected audio. Playback stopped.");
    else if (!canSpeak())
        end("Selected voice unavailable. Choose another voice.");
    else if (!continuousInput() && !onAvatarPlayback && !remoteOutput() && selectedEngine == VoiceEngine::system &&
             !timingPlan)
        speakDirectly(*id, *text);
    else
        renderReply(*id, *text);
}

void LiveVoice::beginPreparing(const QString& id, const QString& text)
{
    if (paired())
        nextLanguage_ = MeetingSignals::replyLanguage(text, indicatorLanguage());
    // The start point for judging in takeRendered whether this machine renders fast enough.
    timing_.generationStart = uptime();
    reportTimes();
    setPhase(Phase::preparing);
    playbackID_ = id;
    prepareOutput();

    // The watch runs through preparation, a raised hand and playback, and does nothing in other
    // phases. A virtual microphone playback is closed as a receiver fault, while other output
    // simply ends the turn.
    routeWatch_.repeat(outputWatchInterval, weakly([this] {
                           if (!isOneOf(phase_, Phase::preparing, Phase::hand, Phase::speaking) ||
                               outputDevice_ == currentOutput())
                               return;
                           if (micPlayback_)
                               endMicPlayback(MicPlayback::Fault::receiver);
                           else
                               end("Playback stopped because the output device changed.");
                       }));
    endAfter(preparationTime, timedOut);

    if (directZoom())
        return display("Preparing reply", "Solo Zoom · Text review off.", "Only this turn may use the virtual mic.");
    const char* detail = "Rendering speech on this Mac. Your microphone is off.";
    if (remoteOutput())
        detail = "The virtual mic stays silent until you review and send.";
    else if (continuousInput())
        detail = "Mac mic on until playback. You can still add to your question.";
    display("Preparing reply", shownReply(text), detail);
}

void LiveVoice::speakDirectly(const QString& id, const QString& text)
{
    const auto voice = selectedVoice ? selectedVoice : voiceOf(voiceHost());
    if (!voice)
        return end("No matching Mac voice.");

    // Direct speech gives no audio level, so one is estimated from the length of each word: 3
    // letters give 0.62, and 8 or more reach the cap of 1.
    const auto word = [this](qsizetype length) { notify(onSpeechLevel, std::min(0.35 + 0.09 * double(length), 1.0)); };
    // Only speech that reached its end on the same device counts as played. An excerpt has no turn
    // to confirm, so it finishes without a report.
    const auto finished = [this, id](bool reachedEnd) {
        utterance_.reset();
        if (!reachedEnd)
            end("Playback was cancelled.");
        else if (!outputUnchanged())
            end("The output device changed during playback.");
        else if (practice == PracticeInput::excerpt)
            endExcerpt();
        else
            reportPlayed(id);
    };
    utterance_ = std::make_unique<DirectSpeech>(text, *voice, DirectSpeech::Callbacks{weakly(word), weakly(finished)});
    showSpeaking(text);
}

void LiveVoice::renderReply(const QString& id, const QString& text)
{
    ReplyParts parts{timingPlan ? timingPlan->phrase() : text};
    // Splitting lets the first sentence start before the whole reply is rendered. A timing plan
    // excludes it because its phrase is assembled into one complete take, and the virtual route
    // excludes it because prepareTail refuses to run there.
    if (!timingPlan && earlySpeech && selectedEngine == VoiceEngine::qwen && !virtualRoute)
        parts = splitReply(text);

    renderer_ = std::make_shared<AvatarVoice>();
    const auto rendered =
        weakly([=, this](std::optional<Take> take) { takeRendered(id, text, parts, std::move(take)); });
    const auto voice = selectedVoice ? selectedVoice : voiceOf(voiceHost());
    if (selectedEngine == VoiceEngine::system && voice)
        return renderer_->render(parts.first, *voice, rendered);

    // For the system engine this creates nothing, so a system reply without a matching voice ends
    // just below unless a neural voice is already held.
    warmEngine();
    if (!neural_)
        return end("Local voice unavailable.");
    neural_->render(parts.first, renderer_, rendered);
}

void LiveVoice::takeRendered(const QString& id, const QString& text, const ReplyParts& parts, std::optional<Take> take)
{
    // A take that arrives after its turn was stopped or replaced is dropped silently; ending here
    // would hit the wrong turn.
    if (phase_ != Phase::preparing || playbackID_ != id)
        return;
    renderer_.reset();
    if (!take || !outputUnchanged())
        return end("Local voice generation failed or the speaker changed. Nothing was played.");
    // With a plan only its phrase was rendered, and the full line is assembled from that. It is
    // accepted for an excerpt whose text is still the planned line, and the result is verified
    // before any of it is heard.
    if (timingPlan) {
        take = practice == PracticeInput::excerpt && timingPlan->line() == text ? timingPlan->assemble(*take)
                                                                                : std::nullopt;
        if (!take || !timingPlan->verify(*take))
            return end("Timing check failed. Try a shorter phrase or fewer repetitions. Nothing played.");
    }

    // Taken before the take is assessed. If no start was noted, the elapsed time comes out as zero
    // and never counts as slow.
    const double ready = uptime();
    // The first reply may have had to load the voice, which says nothing about the machine.
    if (completed_ > 0 && renderedSlowly(ready - timing_.generationStart.value_or(ready), take->player->duration()))
        AvatarQuality::shared().protectAudio();
    reportTimes(ready);
    if (remoteOutput())
        return holdForVirtualMic(std::move(*take), id, text, ready);

    // The input is settled first, and playback starts in the continuation. The rest is requested
    // only after the first part plays, because prepareTail insists on the speaking phase.
    resolveInput(TurnContinuation::Settle::stop, id, [=, this, take = std::move(*take)] {
        if (!playLocal(take, text, id))
            return;
        measureStart(take, ready);
        if (parts.rest)
            prepareTail(*parts.rest, id);
    });
}

bool LiveVoice::playLocal(const Take& take, const QString& text, const QString& id)
{
    if (remoteOutput() || phase_ != Phase::preparing || playbackID_ != id || !outputUnchanged())
        end("The speaker or turn changed. Playback stopped.");
    else if (!startPlayer(take))
        end("Playback could not start.");
    showSpeaking(text);
    if (phase_ != Phase::speaking)
        return false;
    // A take of 4 seconds has to be over within 7.
    endAfter(Seconds(take.player->duration()) + playbackSlack, timedOut);
    notify(onAvatarPlayback, take.score, take.player);
    return true;
}

bool LiveVoice::startPlayer(const Take& take)
{
    localPlayer_ = take.player;
    // The id is copied because playbackEnded passes it on by reference to reportPlayed, which
    // clears playbackID_ before it sends the id.
    const auto finished = weakly([this](bool reachedEnd) {
        if (phase_ == Phase::speaking && playbackID_)
            playbackEnded(QString(*playbackID_), reachedEnd);
    });
    // Handing the prepared output over empties the member, so prepareOutput can open a new one for
    // the second part.
    return localPlayer_->play(finished, std::exchange(preparedOutput_, nullptr));
}

// Opens the output ahead of time, and keeps one that is already waiting.
void LiveVoice::prepareOutput()
{
    if (!preparedOutput_ && localConversation() && !remoteOutput() && !launchSettings().offscreen && currentOutput())
        preparedOutput_ = PreparedOutput::open();
}

void LiveVoice::showSpeaking(const QString& text)
{
    setPhase(Phase::speaking);
    display(displayName() + " is speaking", shownReply(text), "Microphone off. Stop interrupts playback.");
}

// The player's clock, read once it is past the first word, says when that word was heard. An output that is slow to
// start has not got there by the first look.
void LiveVoice::measureStart(const Take& take, double ready)
{
    if (!localConversation() || !timing_.speechEnd)
        return;
    // The weak pointer keeps this check from prolonging the player's life. The comparison with
    // localPlayer_ stops it once the second part has its own player.
    const auto check = [this, ready, onset = take.speechOnset, played = std::weak_ptr(take.player)] {
        const auto player = played.lock();
        if (!player || player != localPlayer_ || phase_ != Phase::speaking || !player->isPlaying())
            return onsetCheck_.stop();
        // The position above zero matters for a take whose onset is 0, which would otherwise seem
        // heard before the clock moved. With an onset of 0.2 and a position of 0.5 at time 100,
        // the first word was heard at 99.7.
        if (const double position = player->currentTime(); position >= onset && position > 0) {
            onsetCheck_.stop();
            reportTimes(ready, uptime() - (position - onset));
        }
    };
    onsetCheck_.repeat(Seconds(take.speechOnset) + 100ms, weakly(check));
}

void LiveVoice::prepareTail(const QString& rest, const QString& id)
{
    if (!neural_ || virtualRoute || phase_ != Phase::speaking)
        return end("Speech continuation unavailable.");
    // A filled nextLine_ tells playbackEnded that the reply is not finished, so it must be set
    // while the first part is still playing.
    nextLine_ = rest;
    prepareOutput();
    renderer_ = std::make_shared<AvatarVoice>();
    // Both phases are valid here: speaking while the first part plays, preparing when it has ended
    // and continueLocal is already waiting.
    neural_->render(rest, renderer_, weakly([this, id](std::optional<Take> take) {
                        if (playbackID_ != id || !isOneOf(phase_, Phase::speaking, Phase::preparing))
                            return;
                        renderer_.reset();
                        if (!take)
                            return end("The reply was interrupted. No automatic replay.");
                        queuedTake_ = std::move(take);
                        if (waitingForTail_)
                            continueLocal(id);
                    }));
}

// Reached from whichever comes last, the end of the first part or the rendered rest. If the rest
// is not ready, this waits up to 20 seconds and is called again by the render callback.
void LiveVoice::continueLocal(const QString& id)
{
    setPhase(Phase::preparing);
    waitingForTail_ = !queuedTake_;
    if (queuedTake_) {
        // Emptying both members makes the end of this part the end of the reply; a leftover
        // nextLine_ would start another continuation.
        playLocal(*std::exchange(queuedTake_, std::nullopt), *std::exchange(nextLine_, std::nullopt), id);
        return;
    }
    display("Preparing next sentence", "Your microphone stays off.", "Stop cancels the remaining speech.");
    endAfter(20s, "Continuation timed out. No automatic replay.");
}

void LiveVoice::playbackEnded(const QString& id, bool success)
{
    if (phase_ != Phase::speaking || !success)
        return end("Playback interrupted. No automatic replay.");
    if (!outputUnchanged())
        return remoteOutput() ? endMicPlayback(MicPlayback::Fault::receiver)
                              : end("The Mac speaker changed. No automatic replay.");

    notify(onAvatarDrain ? onAvatarDrain : onAvatarStop);
    localPlayer_.reset();
    // The second part goes on under the same id, so the reply is reported as played once, after
    // its last sentence.
    if (nextLine_)
        return continueLocal(id);
    if (practice == PracticeInput::excerpt)
        return endExcerpt();

    floor_.mute();
    reportPlayed(id);
    if (practice)
        display("Muted", "Checking playback…", "The hand is down. Your microphone is off.");
}

// Clearing the id makes late callbacks of this turn harmless. The session then waits in the
// settling phase, for at most 6 seconds, until the report is confirmed.
void LiveVoice::reportPlayed(const QString& id)
{
    setPhase(Phase::settling);
    routeWatch_.stop();
    playbackID_.reset();
    send("played", {{"id", id}, {"ok", true}});
    endAfter(6s, "Playback confirmation was lost. No automatic replay.");
}

// Safe to repeat, since an existing voice is kept. Nothing is loaded for the system engine or
// outside paired and excerpt sessions.
void LiveVoice::warmEngine()
{
    if (selectedEngine == VoiceEngine::system || neural_ ||
        !isOneOf(practice, PracticeInput::paired, PracticeInput::excerpt))
        return;
    neural_ = std::make_unique<NeuralVoice>(selectedEngine, voiceHost());
    neural_->warm();
}

// The member is emptied before the cancel, so code reached from the cancel already finds no neural
// voice.
void LiveVoice::dropNeuralVoice()
{
    if (const auto neural = std::exchange(neural_, nullptr))
        neural->cancel();
}

} // namespace sollerin
