/*
 * Takes a spoken question from the first route check to the bridge. listen() checks the session
 * and pins the audio route, and beginCapture() opens the virtual speaker or the microphone. The
 * first inputLevel() turns warming up into listening, and captured() moves on to decoding and
 * sendQuestion(). request_ numbers the captures, so a late result from an earlier one is ignored.
 * Under direct Zoom a silent capture goes back to listening through continueSoloListening(), until
 * the quiet limit or the session's deadline is reached.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/audio/SpeakerTurn.h"
#include "Sollerin/conversation/SessionTerms.h"
#include "Sollerin/listening/InterruptionMonitor.h"
#include "Sollerin/voices/NeuralVoice.h"
#include "platform/ui/Label.h"

namespace sollerin {
namespace {

constexpr auto captureTime = 22s;
constexpr int meterBars = 12;

// Asked before clips are prepared ahead of the end of a question. Without headroom that extra work
// is left out, and the question is still recognized once it is complete.
bool machineHasHeadroom()
{
    const auto conditions = SystemConditions::current();
    return !conditions.lowPower && conditions.thermalState < ThermalState::serious;
}

QString meter(double level)
{
    // A level of 0.5 lights 6 of 12 bars. Clamping keeps both lengths from going negative when the
    // level lies outside 0 to 1: 1.3 would give 15 and is held at 12.
    const int lit = std::clamp(static_cast<int>(level * meterBars), 0, meterBars);
    return QString(lit, u'▮') + QString(meterBars - lit, u'▯');
}

} // namespace

void LiveVoice::listen()
{
    // Goes first because the steps below dereference pinnedCaptureRoute_, which is filled in here.
    if (!mayListen() || !pinCaptureRoute())
        return;
    preparedOutput_.reset();

    std::optional<double> soloWait;
    if (directZoom()) {
        if (!enterSoloTurn())
            return;
        // The wait is what remains of the quiet time, not a full one, so silent captures in a row
        // use up the same allowance.
        soloWait = remainingIdle(soloIdle, {*quietSince_, uptime(), soloDeadline_});
        if (*soloWait <= 0)
            return continueSoloListening();
    }
    if (openZoom() && (!openStarted_ || !microphoneAuthorized()))
        return end("Zoom’s virtual audio pair is unavailable. No audio started.");

    // The bridge's confirmation of the new profile comes back here.
    if (profileSent_)
        return;
    if (profileNext_)
        return startProfileHandshake();
    // Needs the pinned input, and so comes after the route check. The handoff is consumed just
    // before the capture that it is meant for.
    if (readerOpening_ && !(consumeReaderHandoff(pinnedCaptureRoute_->input) && checkReaderStart()))
        return;
    beginCapture(soloWait);
}

// Refuses in two ways. A lost authorization or a changed virtual pair ends the session, while an
// open stage window or a reader that isn't ready just returns false and leaves the session as it
// is.
bool LiveVoice::mayListen()
{
    if (!authorizedToListen()) {
        end(sentence::chatUnconfirmed);
        return false;
    }
    const bool authorizedStart =
        localVoiceAuthorized_ && phase_ == Phase::permission && privateChat() && !offRecord_ && !openRequested;
    // An accepted stage window blocks listening, unless the session is asking for permission in a
    // private chat that is on the record, has its voice authorized and has no open request.
    if (stageWindow_ && stageWindow_->accepted && !authorizedStart)
        return false;
    stageWindow_.reset();

    if (hasReaderStart() && !(readerOpening_ && checkReaderStart()))
        return false;
    if (consentedAddressing_ && !(directZoom() && onConsentedRoute())) {
        end("The consented virtual audio pair changed. Reconnect for a new session.");
        return false;
    }
    return true;
}

// Every question comes over the route of the first, which is the one that the user agreed to.
bool LiveVoice::pinCaptureRoute()
{
    const bool live = !launchSettings().offscreen && practice != PracticeInput::sample && repliesRemain() &&
                      bridgeRunning() && (!paired() || withinPersonalChat(uptime()));
    const auto route = live ? observedCaptureRoute(RouteUse::capture) : std::nullopt;
    // The first capture has nothing pinned and takes what it finds. After that, a missing or
    // different route ends the session rather than moving the user to another device.
    if (!route || (pinnedCaptureRoute_ && pinnedCaptureRoute_ != route)) {
        end("The original input, output or chat session is unavailable.");
        return false;
    }
    pinnedCaptureRoute_ = route;
    return true;
}

bool LiveVoice::enterSoloTurn()
{
    if (uptime() >= soloDeadline_)
        end("This chat ended. Pair again to continue.");
    else if (!pairReady())
        end("The verified Zoom audio pair is unavailable.");
    // Both calls to end() above lead here, so the caller learns from false that the session is
    // over and must not go on.
    if (phase_ == Phase::finished)
        return false;
    soloStarted_ = true;
    // Keeps the start of the quiet spell if there is one. Setting it afresh would restart the
    // countdown with each silent capture, and the session would never run out of quiet time.
    quietSince_ = quietSince_.value_or(uptime());
    return true;
}

auto LiveVoice::observedCaptureRoute(RouteUse use) const -> std::optional<CaptureRoute>
{
    // This also verifies the virtual route, and that it is the pinned one.
    const auto output = currentOutput();
    if (!output || (virtualRoute && !virtualRoute->owns()))
        return std::nullopt;
    // Readiness of the virtual microphone is asked for only when the profile changes. An ordinary
    // capture doesn't depend on it here.
    if (use == RouteUse::profileChange && remoteOutput() && !virtualRoute->micReady())
        return std::nullopt;

    if (remoteInput()) {
        const auto speaker = virtualRoute->speakerID();
        if (!speaker || !virtualRoute->speakerReady() || (virtualRoute->usesBlackHole() && !microphoneAuthorized()))
            return std::nullopt;
        // The input holds a device ID for a virtual speaker and a UID string for a microphone.
        // beginCapture() tells the two apart by that type.
        return CaptureRoute{virtualRoute, *speaker, *output};
    }
    if (const auto uid = LiveMicrophone::allowedInputUID())
        return CaptureRoute{virtualRoute, *uid, *output};
    return std::nullopt;
}

void LiveVoice::beginCapture(std::optional<double> soloWait)
{
    const CaptureRoute route = *pinnedCaptureRoute_;
    timing_ = {};
    soloReply_.clear();
    micCheck_.clear();
    setPhase(Phase::warmingUp);
    // From here on, results that carry an older number are stale, and captured() drops them.
    const int capture = ++request_;
    // Read once, so the whole capture keeps to one mode even if the answer changes later.
    const bool continuous = continuationAllowed();

    if (recognizesEarly()) {
        if (neural_)
            neural_->warm();
        send("listening");
    }
    display(remoteInput() ? "Opening virtual speaker" : "Opening microphone", "Wait for Listening before you speak.",
            "Checking the first audio sample on this Mac…");
    // If the phase or the number has moved on during the calls above, this capture is out of date
    // and must not open a device.
    if (phase_ != Phase::warmingUp || request_ != capture)
        return;

    if (readerOpening_ && !assistantWaiting_)
        return failReaderStart(ListeningBlock::readerLost);
    const auto* const speaker = std::get_if<AudioDeviceId>(&route.input);
    // A reader's start is tied to one virtual speaker. The route and the device ID must both still
    // match, or the start fails before any audio is taken.
    if (readerOpening_ &&
        !(directZoom() && virtualRoute == route.devices && speaker && virtualRoute->speakerID() == *speaker))
        return failReaderStart(ListeningBlock::routeUnavailable);

    // Ongoing local listening has no time limit. Otherwise the limit is the remaining quiet time
    // plus 22 seconds, so 30 seconds of quiet give 52 in all.
    if (ongoingLocal_)
        deadline_.stop();
    else
        after(Seconds(soloWait.value_or(0)) + captureTime, [this] { finishCapture(); });
    // Taken and cleared in one step, so only the first capture after a cut is sent as interrupted
    // input.
    captureFollowsCut_ = std::exchange(cutPending_, false);

    if (remoteInput())
        captureFromSpeaker(soloWait);
    else if (speaker)
        end("The original virtual speaker is unavailable.");
    else
        captureFromMicrophone(std::get<QString>(route.input), continuous);
}

void LiveVoice::captureFromSpeaker(std::optional<double> soloWait)
{
    std::optional<SpeakerResume> resume;
    // Moved out of the member before the transfer, so a monitor can feed one capture at most and
    // is gone even if the transfer fails.
    if (const auto monitor = std::exchange(interruptMonitor_, nullptr)) {
        if (monitoringAllowed())
            resume = monitor->transfer();
        // With a monitor but nothing to take over, the session ends, because the start of the
        // user's speech would be missing. Without a monitor this block is skipped and the capture
        // starts afresh.
        if (!resume)
            return end("The virtual speaker changed. Discarded buffered input.");
    }
    speakerTurn_->start(virtualRoute, soloWait, std::move(resume), microphone_.onLevel,
                        weakly([this, capture = request_](const std::expected<QByteArray, DeviceIssue>& result) {
                            if (result)
                                captured(capture, *result);
                            else
                                captured(capture, std::unexpected(CaptureFailure{result.error().errorDescription,
                                                                                 result.error().silence}));
                        }));
}

// Whatever moves on to another capture cancels this one, after which the microphone calls nothing back.
void LiveVoice::captureFromMicrophone(const QString& uid, bool continuous)
{
    LiveMicrophone::Request request{.expectedUID = uid, .ongoing = ongoingLocal_};
    if (recognizesEarly() && machineHasHeadroom()) {
        request.prepare = weakly([this, continuous](const QByteArray& wav) {
            // A continuous clip belongs to the part that hasn't ended yet, hence the next number:
            // with the sequence at 4 it is sent as 5. A single capture uses its request number,
            // which sendQuestion() repeats with the final audio.
            const std::int64_t capture = continuous ? continuation_.sequence() + 1 : request_;
            // While a part's end is still pending, no more early clips are sent.
            if (phase_ == Phase::listening && !continuation_.pending())
                send("prepareAudio", {{"capture", capture}, {"wav", encodeBase64(wav)}});
        });
    }

    if (continuous) {
        continuation_.begin();
        request.onEndpoint = weakly([this](const TurnContinuation::Boundary& boundary) { partEnded(boundary); });
        request.onContinuation = weakly([this] { speechResumed(); });
        // In continuous mode the parts leave through onEndpoint. The microphone isn't expected to
        // finish on its own, so even a good result ends the session here.
        request.done = weakly([this](const LiveMicrophone::Result& result) {
            end(result ? "Unexpected microphone closure. No audio replayed."
                       : "Listening stopped. " + prefixGraphemes(message(result.error()), 104));
        });
    } else {
        // The number is fixed when the capture starts. Reading request_ on arrival would let an
        // old result pass for the current one.
        request.done = weakly([this, capture = request_](const LiveMicrophone::Result& result) {
            if (result)
                return captured(capture, *result);
            captured(capture,
                     std::unexpected(CaptureFailure{message(result.error()), result.error() == MicFailure::quiet}));
        });
    }
    microphone_.start(std::move(request));
}

void LiveVoice::finishCapture()
{
    if (remoteInput())
        speakerTurn_->finish();
    else
        microphone_.finish();
}

bool LiveVoice::finishLocalInput()
{
    // False while still warming up, when there is no speech to send yet.
    if (phase_ != Phase::listening)
        return false;
    finishCapture();
    return true;
}

// The user is told to speak only once sound has really arrived.
void LiveVoice::inputLevel(double level)
{
    // cameraActivity() reads this time to tell fresh input from a silent line. Continuous input
    // keeps it current in other phases as well.
    if (isOneOf(phase_, Phase::warmingUp, Phase::listening) || continuousInput())
        lastInputLevel_ = uptime();

    if (phase_ == Phase::warmingUp) {
        // The reader may have gone away while the device was opening, so it is checked once more
        // before the user is told to speak.
        if (readerOpening_ && !assistantWaiting_)
            return failReaderStart(ListeningBlock::readerLost);
        readerOpening_ = false;
        readerProfile_.reset();
        setPhase(Phase::listening);
        // With no questions completed and a limit of 30 this reads “1 of 30”. Ongoing listening
        // shows no count.
        display(ongoingLocal_ ? "Listening" : QString("Listening  ·  %1 of %2").arg(completed_ + 1).arg(turnLimit),
                conversational() ? "Ask a question or follow up naturally. Pause when you’re done."
                                 : "Say “" + wakeName() + "” and your question together. Pause when you’re done.",
                "Up to 20 seconds. Stop discards unsent audio.", "Send now");
    }

    trySwitchWhileQuiet();
    // Checked after the possible switch, which may have left the listening phase. The meter would
    // then overwrite another phase's text.
    if (phase_ != Phase::listening)
        return;
    panel_.detail->setText(
        levelLine(remoteInput() ? MeterInput::virtualSpeaker : MeterInput::microphone, level, soloSecondsLeft()));
}

QString LiveVoice::levelLine(MeterInput input, double level, std::optional<int> secondsLeft)
{
    // 125 seconds are shown as 2:05. Without a session deadline the line explains how to send
    // instead.
    const QString hint =
        secondsLeft ? QString::asprintf("Session left %d:%02d · Stop cancels.", *secondsLeft / 60, *secondsLeft % 60)
                    : "Pause to send. Stop cancels.";
    return wholePhrases((input == MeterInput::virtualSpeaker ? "Virtual speaker   " : "Mac mic   ") + meter(level) +
                        "    ·    " + hint);
}

void LiveVoice::captured(int capture, const std::expected<QByteArray, CaptureFailure>& result)
{
    // Drops a result that comes after the session has moved on, or that belongs to an earlier
    // capture.
    if (!isOneOf(phase_, Phase::warmingUp, Phase::listening) || request_ != capture)
        return;
    microphone_.cancel();
    if (!result)
        return captureFailed(result.error());
    if (result->size() > maxQuestionWavBytes)
        return end("Audio exceeded the local limit.");

    timing_.decodeStart = uptime();
    if (!remoteInput())
        timing_.endSilence = microphone_.endpointMilliseconds();
    // The endpoint is noticed only after some silence, so that silence is taken off to find when
    // speech stopped. An endpoint at 100.0 seconds after 700 milliseconds of silence puts it at
    // 99.3.
    if (localConversation() && microphone_.endpointTime() && timing_.endSilence)
        timing_.speechEnd = *microphone_.endpointTime() - *timing_.endSilence / 1000.0;
    setPhase(Phase::decoding);
    reportTimes();
    display("Checking speech", "Recognizing speech on this Mac…", recognitionNote());
    endAfter(recognitionTime, "Local speech recognition timed out.");
    sendQuestion(*result);
}

// The order matters. A failed reader start is reported as such, and silence under direct Zoom is
// ordinary and goes back to listening. Of the rest, only silence may resume quietly, and other
// failures go to retry() with a shortened description.
void LiveVoice::captureFailed(const CaptureFailure& failure)
{
    if (readerOpening_)
        return failReaderStart(permissionBlock().value_or(ListeningBlock::routeUnavailable));
    if (directZoom() && failure.silence)
        return continueSoloListening();
    if (recognizesEarly())
        send("cancelAudio");
    if (!failure.silence || !resumeLocalMiss("silence", Phase::listening))
        retry(prefixGraphemes(failure.description, 105));
}

QString LiveVoice::recognitionNote() const
{
    if (conversational())
        return "Final speech can go to " + title(client) + " to decide who was addressed.";
    if (openZoom())
        return "The app is silent. Zoom stays open.";
    if (practice == PracticeInput::mic)
        return "Microphone off. No text leaves this Mac.";
    return "Microphone off. Only a question addressed to " + displayName() + " is sent.";
}

void LiveVoice::sendQuestion(const QByteArray& wav)
{
    Json question = {{"reviewMiss", !directZoom() && reviewMiss()}, {"wav", encodeBase64(wav)}};
    if (recognizesEarly())
        question["capture"] = request_;

    if (directZoom()) {
        // Checked again at the last moment, because the audio pair may have changed while the user
        // was speaking. The question is then not sent.
        if (!pairReady())
            return end("Zoom audio changed. The question stayed on this Mac.");
        question["directZoom"] = true;
        if (captureFollowsCut_)
            question["interruptedInput"] = true;
        // The user's own question feeds the baseline, whose power watchDuringReply() hands to the
        // next monitor.
        if (monitoringAllowed())
            baseline_->observe(wav);
    } else if (paired() && (remoteInput() || requiresDraftReview())) {
        question["reviewAll"] = true;
    }
    send("audio", std::move(question));
    // Comes after sending, so the question doesn't wait for the output to be prepared.
    prepareOutput();
}

// Resumes as long as both the quiet limit and the session's deadline allow it. Otherwise the
// deadline is tested first, so a session that has run out on both counts is told that the chat
// ended, not that it was too quiet.
void LiveVoice::continueSoloListening()
{
    const double now = uptime();
    if (directZoom() && quietSince_ && mayResume(soloIdle, {*quietSince_, now, soloDeadline_})) {
        listenAfter(180ms);
        display(contextual() ? "Listening again" : "Waiting for “" + wakeName() + "”", "Ready for the next question.",
                "Stop ends this chat.");
    } else if (now >= soloDeadline_) {
        end("This chat ended. Pair again to continue.");
    } else {
        end("Listening stopped after " + labelOf(soloIdle) +
            " without an addressed question. Change the pause in Devices.");
    }
}

std::optional<int> LiveVoice::soloSecondsLeft() const
{
    if (!directZoom() || soloDeadline_ <= 0)
        return std::nullopt;
    // Rounded up, so 0.2 seconds left still show as 1, and held at 0 once the deadline has passed.
    return std::max(0, static_cast<int>(std::ceil(soloDeadline_ - uptime())));
}

Json LiveVoice::addressingStatus() const
{
    // Addressing is reported as active only during a signal session that isn't held.
    return effectiveAddressing().status(signalSessionActive() && !isHeld(phase_));
}

} // namespace sollerin
