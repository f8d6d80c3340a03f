/*
 * Lets speech cut off a reply that is playing over the virtual audio pair. Mode, filter and policy
 * are settled before a reply, then watchDuringReply() builds one monitor for that playback. Its
 * callbacks send clips to the bridge for a verdict or go straight to yieldReply(), which stops the
 * player and leaves the monitor in place, because the next capture takes over its buffered input.
 * cutPending_ marks the time between the cut and that capture and blocks a second cut or a change
 * of settings.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/conversation/SessionTerms.h"
#include "Sollerin/listening/InterruptionMonitor.h"

namespace sollerin {
namespace {

using Mode = InterruptionGate::Mode;

constexpr qsizetype maxAcknowledgmentWavBytes = 64'044;
constexpr qsizetype maxCommandWavBytes = 128'044;
constexpr std::int64_t maxReactionCount = 1'000'000;
constexpr double cutBadgeSeconds = 2;

} // namespace

// Takes effect only while the session is opening. interruptScope_ records whether interruption was
// part of the setup, and monitoringAllowed() requires it. A session set up with natural can
// therefore go to off and back, while changeInterruption() refuses one whose scope is false.
void LiveVoice::configureInterruption(const Interruptions& wanted)
{
    if (!hasReaderStart() || phase_ != Phase::opening || !openZoom())
        return;
    interruptMode_ = wanted.mode;
    interruptScope_ = wanted.mode != Mode::off;
    acknowledgmentFilter_ = wanted.filterAcknowledgments;
    backchannels_ = wanted.settings;
    backchannels_.apply({{"enabled", wanted.filterAcknowledgments}});
}

bool LiveVoice::monitoringAllowed() const
{
    return interruptScope_ && openZoom() && signalSessionActive() && !isHeld(phase_) && pairedAssistantTitle();
}

bool LiveVoice::changeInterruption(Mode mode)
{
    if (!monitoringAllowed())
        return false;
    // Asking for the current mode succeeds without touching a running monitor.
    if (mode == interruptMode_)
        return true;
    // Off is accepted in the middle of a reply as long as the player is really playing. Any other
    // mode has to wait until there is no reply, no monitor and no pending cut.
    if (phase_ == Phase::speaking && !(micPlayback_ && micPlayback_->isPlaying()))
        return false;
    if (mode != Mode::off && (phase_ == Phase::speaking || interruptMonitor_ || cutPending_))
        return false;
    interruptMode_ = mode;
    // Only a switch to off can find a monitor here, since the check above turns the other modes
    // away.
    interruptMonitor_.reset();
    return true;
}

bool LiveVoice::backchannelsChangeable() const
{
    return monitoringAllowed() && interruptMode_ == Mode::natural && !interruptMonitor_ && phase_ != Phase::speaking &&
           !cutPending_;
}

bool LiveVoice::setAcknowledgmentFilter(bool enabled)
{
    // The settings are changed only if the session allows it, and the flag below follows only if
    // they accepted the value, so the two stay in step.
    if (!backchannelsChangeable() || !backchannels_.apply({{"enabled", enabled}}))
        return false;
    acknowledgmentFilter_ = enabled;
    return true;
}

bool LiveVoice::updateBackchannels(const BackchannelSettings& settings)
{
    if (!backchannelsChangeable())
        return false;
    backchannels_ = settings;
    acknowledgmentFilter_ = settings.enabled();
    // Turning the report off also wipes the counts gathered so far and the baseline.
    if (settings.choice("report_to_agent") == "off")
        forgetReactions();
    return true;
}

bool LiveVoice::watchDuringReply(const QString& id)
{
    // With interruption off there is nothing to watch, which is a success. False means that a
    // wanted monitor couldn't be set up.
    if (interruptMode_ == Mode::off)
        return true;
    if (!monitoringAllowed() || interruptMonitor_ || launchSettings().offscreen || !openStarted_ ||
        !virtualRoute->speakerReady() || !virtualRoute->micReady())
        return false;
    // Sent before the monitor exists, so the policy goes out ahead of the first ack_probe that is
    // to be judged by it.
    if (interruptMode_ == Mode::natural && acknowledgmentFilter_)
        sendBackchannelPolicy();

    // The ID is captured by value. A clip that arrives after its reply has ended, or while another
    // one plays, no longer matches playbackID_ and is dropped.
    const auto stillSpeaking = [this, id] {
        return phase_ == Phase::speaking && playbackID_ == id && monitoringAllowed();
    };
    interruptMonitor_ = std::make_unique<InterruptionMonitor>();
    return interruptMonitor_->start({
        .route = virtualRoute,
        .output = micPlayback_,
        .mode = interruptMode_,
        .filterAcknowledgments = acknowledgmentFilter_,
        .policy = backchannels_.values(),
        .baseline = baseline_->power(),
        .classify = weakly([=, this](std::int64_t sequence, const QByteArray& wav) {
            if (stillSpeaking() && wav.size() <= maxAcknowledgmentWavBytes)
                send("ack_probe", {{"id", id}, {"sequence", sequence}, {"wav", encodeBase64(wav)}});
        }),
        .speech = weakly([this, id] { yieldReply(id); }),
        .probe = weakly([=, this](const QByteArray& wav) {
            if (stillSpeaking() && wav.size() <= maxCommandWavBytes)
                send("interruption_probe", {{"id", id}, {"wav", encodeBase64(wav)}});
        }),
        .lost = weakly([this] { end("Virtual audio changed. The interruption buffer was cleared."); }),
    });
}

void LiveVoice::sendBackchannelPolicy()
{
    Json members = {{"policy", backchannels_.values()}};
    // The session's spoken language comes before the default. “en-US” is sent as “en”, and
    // anything that doesn't begin with two plain letters leaves the member out.
    const QString language = (spokenLanguage_ ? spokenLanguage_ : defaultSpeechLanguage()).value_or(QString());
    if (const QString letters = language.left(2).toLower(); matchesWhole(letters, "[a-z]{2}"))
        members["language"] = letters;
    send("backchannel_policy", std::move(members));
}

void LiveVoice::yieldReply(const QString& id)
{
    if (phase_ != Phase::speaking || playbackID_ != id || !micPlayback_ || !interruptMonitor_ || cutPending_ ||
        !monitoringAllowed() || !pairReady())
        return;
    // There are three outcomes: no value leaves everything as it was, false ends the playback as a
    // close fault, and true goes on with the cut.
    const auto stopped = micPlayback_->interrupt();
    if (!stopped)
        return;
    if (!*stopped)
        return endMicPlayback(MicPlayback::Fault::close);

    micPlayback_.reset();
    playbackID_.reset();
    // Stays set until beginCapture() takes it, so that capture can be marked as following an
    // interruption.
    cutPending_ = true;
    cutBadgeUntil_ = uptime() + cutBadgeSeconds;
    routeWatch_.stop();
    floor_.mute();
    notify(onAvatarStop);
    setPhase(Phase::settling);
    display("Interrupted · Listening", "Your turn.", "The previous answer stopped. It won’t resume on its own.");
    send("interrupted", {{"id", id}});
    endAfter(3s, "The interruption could not be confirmed. No replay.");
}

void LiveVoice::acknowledgmentDecided(const Json& event)
{
    const auto sequence = wholeNumberAt(event, "sequence");
    const auto ignore = boolAt(event, "ignore");
    const bool filtering = interruptMonitor_ && interruptMode_ == Mode::natural && acknowledgmentFilter_;
    // A missing sequence compares as less than 1 and fails. For ignore only its presence is tested
    // here, so a verdict of false is passed on too.
    if (phase_ == Phase::speaking && filtering && monitoringAllowed() && textAt(event, "id") == playbackID_ &&
        sequence >= 1 && ignore)
        interruptMonitor_->resolveAcknowledgment(*sequence, *ignore);
}

void LiveVoice::reactionsCounted(const Json& event)
{
    const auto count = [&](const char* key) {
        const auto value = wholeNumberAt(event, key);
        // A missing value fails the first comparison, so a missing, negative or too large number
        // becomes no value at all.
        return value >= 0 && value <= maxReactionCount ? value : std::nullopt;
    };
    const auto ignored = count("ignored");
    const auto promoted = count("promoted");
    const auto uncertain = count("uncertain");
    // The three counts are replaced together or not at all. With 4, 1 and 1,000,001 the last one
    // is refused and the earlier counts stay.
    if (monitoringAllowed() && backchannels_.choice("report_to_agent") == "counts" && ignored && promoted && uncertain)
        reactionCounts_ = {*ignored, *promoted, *uncertain};
}

Json LiveVoice::reactionCounts() const
{
    const auto& [ignored, promoted, uncertain] = reactionCounts_;
    return {{"ignored", ignored}, {"promoted", promoted}, {"uncertain", uncertain}};
}

void LiveVoice::forgetReactions()
{
    baseline_->clear();
    reactionCounts_ = {};
}

} // namespace sollerin
