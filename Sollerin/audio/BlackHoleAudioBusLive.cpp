/*
 * Runs capture and playback side by side. Monitoring must be on before a second direction may
 * open, and it needs a confirmed client and a lease on both devices. A live session is monitoring
 * with an end: `until` is where it stops now, and `limit` is as far as extendLiveSession() may
 * move it. During a session pollLive() renews both windows and takes captured samples out, while
 * writeLiveOutput() queues samples for the microphone.
 */
#include "Sollerin/audio/BlackHoleAudioBus.h"

#include "Sollerin/audio/BlackHoleBuffer.h"
#include "Sollerin/audio/DeviceAudio.h"

#include <algorithm>

namespace sollerin {

bool BlackHoleAudioBus::monitoringInput()
{
    const auto lock = hold();
    return monitoring_ && turn(Route::speaker);
}

bool BlackHoleAudioBus::setInterruptionMonitoring(bool on, std::optional<double> liveSeconds,
                                                  std::optional<double> hardSeconds)
{
    const auto lock = hold();
    if (!liveSeconds)
        return !hardSeconds && (on ? startMonitoring(std::nullopt) : stopMonitoring());

    // Without a hard end the two are equal, which leaves extendLiveSession() no room.
    const double hard = hardSeconds.value_or(*liveSeconds);
    const bool inRange = *liveSeconds >= 1e-9 && *liveSeconds <= hard && hard <= maxLiveSeconds;
    // Each ring gets its live end when it is made, so a session cannot begin around a turn that is
    // already open.
    if (!on || !inRange || !openTurns().empty())
        return false;
    const Time origin = hardware_.clock();
    return startMonitoring(LiveSession{origin, origin + nanoseconds(*liveSeconds), origin + nanoseconds(hard)});
}

bool BlackHoleAudioBus::startMonitoring(std::optional<LiveSession> session)
{
    const auto usable = [this] { return live() && selectsBoth() && hardware_.permitted(); };
    // usable() is asked on both sides of the verification, during which the lease or the
    // permission may go.
    if (monitoring_ || !confirmedClient_ || !usable() || !zoomIsCurrent(Check::full) || !usable())
        return false;
    if (const auto open = openTurns(); !open.empty() && !open.front()->ring->valid()) {
        record(DeviceLoss::streamDeadline);
        return false;
    }
    if (session && hardware_.clock() >= session->until)
        return false;
    session_ = session;
    monitoring_ = true;
    return true;
}

bool BlackHoleAudioBus::stopMonitoring()
{
    // A session takes both turns with it; plain monitoring gives up only the capture, and only if
    // playback is open beside it.
    if (session_) {
        closeTurn(Route::mic);
        closeTurn(Route::speaker);
        session_.reset();
    }
    if (monitoring_ && openTurns().size() == 2 && !closeTurn(Route::speaker))
        return false;
    // A capture that ended while the AI was speaking is no turn of its own.
    if (monitoring_)
        finished_.reset();
    monitoring_ = false;
    return true;
}

bool BlackHoleAudioBus::extendLiveSession(const QByteArray& stamp, double secondsFromStart,
                                          const std::function<bool()>& valid)
{
    const auto lock = hold();
    const auto& speaker = turn(Route::speaker);
    const bool inRange = secondsFromStart > 0 && secondsFromStart <= maxLiveSeconds;
    if (!session_ || !inRange || sessionOver() || !speaker || speaker->ring->stamp() != stamp)
        return false;
    // Counted from the origin, not from now: with `until` at 60 s and `limit` at 300, 120 is
    // accepted, while 60 and 301 are refused.
    const Time end = session_->origin + nanoseconds(secondsFromStart);
    if (end > session_->limit || end <= session_->until)
        return false;
    if (!valid() || !live() || !zoomIsCurrent(Check::full) || !live())
        return false;

    const auto open = openTurns();
    // All open rings are tested before one is changed, so a refusal extends neither direction.
    const bool intact = std::ranges::all_of(open, [&](const Turn* running) {
        BlackHoleBuffer& ring = *running->ring;
        return ring.sharesLifetime(*speaker->ring) && ring.liveEnd() == session_->until && ring.valid();
    });
    if (!intact || sessionOver() || !valid())
        return false;

    for (const Turn* running : open)
        running->ring->extendLiveEnd(end);
    session_->until = end;
    return true;
}

std::optional<LivePoll> BlackHoleAudioBus::pollLive(const QByteArray& stamp, std::uint64_t epoch)
{
    const auto lock = hold();
    auto& mic = turn(Route::mic);
    const auto& speaker = turn(Route::speaker);
    if (!session_ || !mic || !speaker || speaker->ring->stamp() != stamp || mic->ring->epoch() != epoch)
        return std::nullopt;
    // Passing the microphone's turn lets one verification renew both windows.
    if (!check(Route::speaker, &*mic))
        return std::nullopt;

    // The position is read first, so that without one the captured samples stay in the ring.
    const auto position = mic->ring->position();
    auto frames = position ? speaker->ring->dequeue() : std::nullopt;
    if (!frames)
        return std::nullopt;
    return LivePoll{std::move(*frames), *position};
}

MicWriteResult BlackHoleAudioBus::writeLiveOutput(const QByteArray& frames, std::uint64_t epoch,
                                                  const QByteArray& stamp)
{
    const auto lock = hold();
    // Empty frames are refused here because writeOutput() takes them as the end of the turn.
    if (!session_ || frames.isEmpty() || !turn(Route::speaker) || turn(Route::speaker)->ring->stamp() != stamp)
        return MicWriteResult::rejected;
    return writeOutput(frames, epoch, DeviceAudio::duplexReserve);
}

Json BlackHoleAudioBus::playbackSnapshot(const LiveStream& stream) const
{
    const auto lock = hold();
    const auto& mic = turn(Route::mic);
    const auto& speaker = turn(Route::speaker);
    const Time now = hardware_.clock();

    const auto epoch = mic ? std::optional(mic->ring->epoch()) : std::nullopt;
    // Only stored times and states are compared; unlike live(), this neither verifies the route
    // nor records a loss.
    const bool matches =
        stream.active && !broken_ && speaker && stream.stamp == speaker->ring->stamp() && stream.epoch == epoch;
    const PlayoutCounts::Situation situation{
        .pending = stream.pending,
        .rate = driver::sampleRate,
        .queued = mic ? mic->ring->pendingFrames() : 0,
        .audible = mic && mic->ring->audible(),
        .healthy = matches && now < expires_ && session_ && now < session_->until && speaker->ring->healthyAt(now),
        .now = double(now) / 1e9,
        .cuts = stream.cuts,
        .gaps = stream.gaps,
    };

    // retire() adds a turn's counts to the completed ones as the turn is closed, so an open turn
    // is counted here just once.
    PlayoutCounts counts = completedPlayout_;
    if (mic)
        counts.include(mic->ring->counts());
    return counts.status(situation);
}

} // namespace sollerin
