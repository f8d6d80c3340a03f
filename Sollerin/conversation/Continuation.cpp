/*
 * Lets a spoken question grow over several pauses while the microphone stays open. A finished part
 * goes from partEnded through the turn state in continuation_, and recognizeJoined sends what
 * comes out of it for recognition. If the user talks on, speechResumed drops the prepared reply
 * and asks for the sent capture to be withdrawn, and withdrawalConfirmed then passes on a part
 * that was waiting. resolveInput holds back an action until the microphone has confirmed quiet.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/conversation/SessionTerms.h"

namespace sollerin {
namespace {

using Settle = TurnContinuation::Settle;

constexpr auto quietRetryInterval = 30ms;
constexpr int maxQuietRetries = 100;

} // namespace

bool LiveVoice::continuousInput() const
{
    return continuation_.listening() && microphone_.continuousActive();
}

bool LiveVoice::continuationAllowed() const
{
    // attributionAllowed also passes for a contextual session, so naturalLocal_ has to be tested
    // here as well.
    return continuationRequested && naturalLocal_ && attributionAllowed() && !requiresDraftReview() && peerCurrent() &&
           profileRouteVerified();
}

void LiveVoice::partEnded(const TurnContinuation::Boundary& boundary)
{
    // Checked before the part reaches the turn state, so an oversized recording is not joined to
    // anything. A recording of exactly maxQuestionWavBytes still passes.
    if (!continuationSound() || boundary.wav.size() > maxQuestionWavBytes)
        return end("The original microphone or private chat is unavailable. Audio cleared.");
    if (const auto part = continuation_.endpoint(boundary))
        recognizeJoined(*part);
}

void LiveVoice::speechResumed()
{
    // A reply that already has a local player can no longer be taken back, so speech at that point
    // ends the session.
    if (!continuationSound() || localPlayer_)
        return end("The voice route changed. Capture stopped.");
    const auto withdrawn = continuation_.resumeSpeech();
    if (!withdrawn)
        return;

    // Clearing the playback id and output device makes a late resolveInput for the old reply fail
    // its check. A leftover nextLanguage_ would become the spoken language of the next reply.
    renderer_.reset();
    playbackID_.reset();
    outputDevice_.reset();
    nextLanguage_.reset();
    routeWatch_.stop();
    if (phase_ == Phase::preparing)
        dropNeuralVoice();

    resetTurnTiming();
    setPhase(Phase::listening);
    display("Listening", "Keep talking. I’ll use your complete thought.", "Mac mic on · Previous reply held.");
    // The timing and panel callbacks above can end the session, so the state is checked again
    // before anything is sent.
    if (continuation_.retiring() != withdrawn || phase_ != Phase::listening)
        return;
    send("continueInput", {{"capture", *withdrawn}});
    endAfter(recognitionTime, "Couldn’t confirm the updated turn. Unsent audio cleared.");
}

void LiveVoice::recognizeJoined(const TurnContinuation::Boundary& boundary)
{
    if (!continuationSound() || continuation_.token() != boundary.token)
        return end("Voice connection changed. Unsent audio discarded.");

    resetTurnTiming();
    timing_.endSilence = boundary.silence;
    timing_.decodeStart = uptime();
    // The boundary lies after the silence, which is in milliseconds while uptime is in seconds. A
    // boundary at 50.0 with 600 ms of silence puts the end of speech at 49.4.
    timing_.speechEnd = boundary.uptime - boundary.silence / 1000.0;
    setPhase(Phase::decoding);
    reportTimes();
    display("Listening · Checking speech", "You can keep talking. I’ll wait until you finish.",
            "Mac mic on. Stop clears unsent audio.");
    if (phase_ != Phase::decoding || continuation_.token() != boundary.token)
        return;

    endAfter(recognitionTime, "Local recognition timed out. Audio cleared.");
    send("audio", {{"continuation", true},
                   {"capture", continuation_.sequence()},
                   {"reviewMiss", reviewMiss()},
                   {"wav", encodeBase64(boundary.wav)}});
    prepareOutput();
}

void LiveVoice::withdrawalConfirmed(const Json& event)
{
    const auto retiring = continuation_.retiring();
    // The capture number must be the one being withdrawn and no other keys may be present. A
    // confirmation that arrives with no withdrawal pending ends the session.
    if (!retiring || wholeNumberAt(event, "capture") != retiring || !hasExactlyKeys(event, {"event", "capture"}) ||
        !continuationSound())
        return end("The updated turn could not be verified.");
    // This ends the wait that speechResumed began. If no part is due, listening simply goes on.
    deadline_.stop();
    if (const auto part = continuation_.acknowledged(*retiring))
        recognizeJoined(*part);
}

// Runs the action once the microphone confirms that the user has said nothing since the part that it is about.
void LiveVoice::resolveInput(Settle settle, const std::optional<QString>& play, std::function<void()> action,
                             int attempt)
{
    if (!continuation_.listening())
        return action();

    const auto token = continuation_.token();
    // A reply may start only on the device it was prepared for and under the same id. Every retry
    // repeats this check.
    const bool replyCurrent =
        !play || (phase_ == Phase::preparing && playbackID_ == play && outputDevice_ == currentOutput());
    if (!token || !continuationSound() || !replyCurrent)
        return end("Your input or current reply changed. Nothing was played.");

    const bool quiet = continuation_.resolve(*token, settle, [&](std::uint64_t boundary) {
        return settle == Settle::stop ? microphone_.sealIfQuiet(boundary) : microphone_.advanceIfQuiet(boundary);
    });
    if (quiet) {
        // Permission and route are tested again after the quiet check, right before the action
        // runs.
        if (!authorizedToListen() || !profileRouteVerified())
            return end("The original audio route or pairing ended.");
        if (play)
            send("playbackStarted", {{"id", *play}, {"capture", continuation_.sequence()}});
        return action();
    }

    // Retries are 30 ms apart, so counting from zero the hundredth comes after about 3 seconds and
    // is the last.
    if (attempt >= maxQuietRetries)
        return end("The microphone could not confirm a quiet boundary. Nothing was played.");
    // end() raises request_ and new speech can change the token, and either one turns a pending
    // retry into a no-op.
    quietRetry_.once(quietRetryInterval, weakly([=, this, capture = request_, action = std::move(action)] {
                         if (request_ == capture && continuation_.token() == token)
                             resolveInput(settle, play, action, attempt + 1);
                     }));
}

void LiveVoice::advanceContinuousInput()
{
    resolveInput(Settle::listenOn, std::nullopt, [this] {
        deadline_.stop();
        resetTurnTiming();
        setPhase(Phase::listening);
        display("Listening", "Ask a question or follow up naturally.", "Mac mic on. Stop clears unsent audio.",
                "Send now");
    });
}

} // namespace sollerin
