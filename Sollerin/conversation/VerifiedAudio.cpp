// Replies of rehearsals and of the SDK test, whose audio the bridge has already taken through a simulated meeting.

#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/conversation/SessionTerms.h"
#include "platform/audio/Pcm.h"
#include "platform/core/Uuid.h"

namespace sollerin {
namespace {

constexpr int verifiedRate = 48'000;
// At two bytes a sample and 48,000 samples a second, the limits are 10 milliseconds and 20
// seconds.
constexpr qsizetype minVerifiedBytes = 960;
constexpr qsizetype maxVerifiedBytes = 1'920'000;

// From 0 at 48 dB below full scale to 1 at 4 dB below, over the tenth of a second that was just heard.
double speechLevel(std::span<const std::int16_t> samples, double position)
{
    // At position 0.25 the first 12,000 samples count as played, and the last 4,800 of those are
    // measured.
    const auto played = samples.first(std::min(samples.size(), static_cast<std::size_t>(position * verifiedRate)));
    const auto recent = played.last(std::min<std::size_t>(played.size(), verifiedRate / 10));
    double power = 0;
    for (const float sample : floatsFromPcm(recent))
        power += sample * sample / static_cast<double>(recent.size());
    // A mean power of 0.01 is -20 dB and gives 28 / 44, about 0.64. Silence, or nothing played
    // yet, gives minus infinity, which the clamp turns into 0.
    return std::clamp((10 * std::log10(power) + 48) / 44, 0.0, 1.0);
}

} // namespace

auto LiveVoice::verifiedAudio(const Json& event) const -> std::optional<Take>
{
    const auto pcm = decodeBase64(textAt(event, "pcm48").value_or(QString()));
    // The count ties the audio to its turn: with no reply completed it must be 1, after the first
    // it must be 2.
    if (wholeNumberAt(event, "verifiedResets") != completed_ + 1 || !pcm)
        return std::nullopt;
    // Half a sample at the end or nothing but zero bytes also disqualifies the audio.
    if (pcm->size() < minVerifiedBytes || pcm->size() > maxVerifiedBytes || pcm->size() % 2 != 0 ||
        pcm->count('\0') == pcm->size())
        return std::nullopt;
    return AvatarVoice::makeTake(samplesOf<std::int16_t>(*pcm), verifiedRate, Json::object(), 0, 0);
}

// Plays at once, without a raised hand. The audio and the output device are both checked before
// the player starts.
void LiveVoice::playVerified(const Json& event, const QString& text)
{
    const auto take = verifiedAudio(event);
    if (!take || !outputUnchanged())
        return end("SDK audio verification failed. Nothing was played.");
    if (!startPlayer(*take))
        return end("The Mac couldn’t play the verified reply.");
    setPhase(Phase::speaking);
    display("Playing verified reply", shownReply(text),
            "SDK test  ·  Simulated mic muted and hand down. Playing the verified audio locally.");
}

// Only stores the audio and asks for the floor; playHeldAudio plays it once the user allows the
// turn. The id must parse as a UUID.
void LiveVoice::raiseHand(const QString& id, const Json& event)
{
    heldTake_ = verifiedAudio(event);
    if (!heldTake_ || !floor_.request(*parseUuid(id), uptime()))
        return end("The local audio check failed.");
    playbackID_ = id;
    setPhase(Phase::hand);
    display(QString("Hand raised  ·  %1 of 2").arg(completed_ + 1), displayName() + " has a reply. Allow this turn?",
            "Muted. Allow once within 20 seconds, or stop.", "Allow once");
    endAfter(20s, "The hand request expired. This answer won’t play.");
}

void LiveVoice::playHeldAudio()
{
    if (!bridgeRunning() || !floorGranted())
        return end("The turn expired or audio changed. No replay.");
    // Taking the audio out of heldTake_ makes the permission good for one playback: a second call
    // fails in floorGranted.
    Take take = *std::exchange(heldTake_, std::nullopt);
    if (!startPlayer(take))
        return end("Unable to play the answer.");

    // Every 100 milliseconds this checks the output device before it reports a level. The samples
    // move into the closure, so the player must have started from the take by then.
    routeWatch_.repeat(outputWatchInterval, weakly([this, samples = std::move(take.samples)] {
                           if (!outputUnchanged())
                               end("The speaker changed. Playback stopped.");
                           else if (localPlayer_)
                               notify(onSpeechLevel, speechLevel(samples, localPlayer_->currentTime()));
                       }));
    setPhase(Phase::speaking);
    display(displayName() + " is speaking", "Playing one answer on this Mac.",
            "Your microphone is off. Mute & stop ends the test.");
    // Two seconds more than the longest audio that verifiedAudio accepts.
    endAfter(22s, "Playback timed out. No replay.");
}

} // namespace sollerin
