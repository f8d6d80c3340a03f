/*
 * Opens, renews and closes the turns that carry samples, one slot per direction. start() verifies
 * the client, opens the device with a new ring and gets the first window through check(). Reads
 * and writes then go through check(), which renews the window when that is due and otherwise just
 * answers the ring. The owner must keep calling, because a window lasts at most 150 ms and nothing
 * here renews it unasked. closeTurn() empties the slot, stops the stream and says whether the turn
 * ended well.
 */
#include "Sollerin/audio/BlackHoleAudioBus.h"

#include "Sollerin/audio/BlackHoleBuffer.h"

#include <algorithm>

namespace sollerin {
namespace {

constexpr double micTurnSeconds = 43;
constexpr double speakerTurnSeconds = 21;
constexpr double maxWaitSeconds = 1800;

} // namespace

std::vector<BlackHoleAudioBus::Turn*> BlackHoleAudioBus::openTurns()
{
    std::vector<Turn*> open;
    for (auto& candidate : turns_) {
        if (candidate)
            open.push_back(&*candidate);
    }
    return open;
}

// Outside a session a wait is allowed only for a speaker turn on a confirmed bus with both devices
// leased. Inside one the speaker must open first, with a wait, and the microphone follows without.
bool BlackHoleAudioBus::admits(Route route, std::optional<double> waitForSpeech) const
{
    const auto waitsAtMost = [&](double seconds) {
        return route == Route::speaker && confirmedClient_ && selectsBoth() && waitForSpeech > 0.0 &&
               waitForSpeech <= seconds;
    };
    if (!session_)
        return !waitForSpeech || waitsAtMost(maxWaitSeconds);
    if (sessionOver())
        return false;
    return route == Route::mic ? turn(Route::speaker) && !waitForSpeech : waitsAtMost(maxLiveSeconds);
}

BlackHoleAudioBus::Time BlackHoleAudioBus::turnEnd(Route route, std::optional<double> waitForSpeech) const
{
    if (session_)
        return session_->limit;
    // No wait gives 21 s and a wait of 10 s gives 31; a wait of 1790 would give 1811 and is cut to
    // 1800.
    const double listening = std::min(waitForSpeech.value_or(0) + speakerTurnSeconds, maxWaitSeconds);
    return hardware_.clock() + nanoseconds(route == Route::mic ? micTurnSeconds : listening);
}

BlackHoleBuffer* BlackHoleAudioBus::start(Route route, std::optional<double> waitForSpeech)
{
    const bool mic = route == Route::mic;
    auto& opposite = turn(mic ? Route::speaker : Route::mic);
    if (!admits(route, waitForSpeech) || turn(route) || (opposite && !monitoring_) || !live() || !selects(route))
        return nullptr;
    // The full check also sets verifiedStart_ on a confirmed bus. Two directions need monitoring,
    // and that needs a confirmed client, so the dereference below has a value.
    const auto peer = client(route, Check::full);
    if (!peer || !live())
        return nullptr;
    // Starting playback under monitoring keeps the finished capture; any other start drops it.
    if (!mic || !monitoring_)
        finished_.reset();
    // Nobody can renew the other direction while a device is being opened, so it gets a window from that verification.
    if (opposite && selects(mic ? Route::speaker : Route::mic))
        grantWindows(*opposite, nullptr, hardware_.clock(), *verifiedStart_);

    const auto ring = std::make_shared<BlackHoleBuffer>(BlackHoleBuffer::Options{
        .mic = mic,
        .confirmedZoom = confirmedClient_.has_value(),
        .clock = hardware_.clock,
        .concurrentWith = opposite ? opposite->ring.get() : nullptr,
        .liveEnd = session_ ? std::optional(session_->until) : std::nullopt,
    });
    auto stop = hardware_.open(mic ? routes_.mic : routes_.speaker, *peer, ring);
    if (!stop) {
        record(DeviceLoss::streamOpen);
        return nullptr;
    }

    // nextCheck and windowEnd start at 0, so the check() below verifies at once and grants the
    // first window. The turn must be in its slot before that.
    turn(route) = Turn{ring, *peer, turnEnd(route, waitForSpeech), std::move(stop)};
    if (check(route))
        return ring.get();
    closeTurn(route);
    return nullptr;
}

// The planned end of a session gives null without recording a loss. A failed verification fails
// the ring and records the loss, which breaks a confirmed bus.
BlackHoleBuffer* BlackHoleAudioBus::check(Route route, Turn* paired)
{
    if (!turn(route) || sessionOver())
        return nullptr;
    Turn& checked = *turn(route);
    const Time now = hardware_.clock();
    const Time due = paired ? std::min(checked.nextCheck, paired->nextCheck) : checked.nextCheck;
    if (due != 0)
        timing_.maximumScheduleDelayMS = std::max(timing_.maximumScheduleDelayMS, milliseconds(due, now));
    if (!live())
        return nullptr;
    if (now < due)
        return checked.ring.get();

    const bool selected = selects(route) && (!paired || (live() && selects(Route::mic)));
    std::optional<Time> verified;
    if (selected && canReuseVerification(checked, paired, now)) {
        ++timing_.reused;
        verified = verifiedStart_;
    } else if (selected && client(route, Check::full) == checked.client) {
        // `now` was read before the verification began, so a slow one leaves less of the window
        // instead of pushing its end back.
        verified = now;
    }
    if (verified && grantWindows(checked, paired, now, *verified))
        return checked.ring.get();
    if (sessionOver())
        return nullptr;

    checked.ring->fail(route == Route::speaker && !selected ? DeviceLoss::streamPermission
                                                            : DeviceLoss::streamInterrupted);
    const DeviceLoss loss = checked.ring->failure().value_or(DeviceLoss::streamInterrupted);
    if (loss == DeviceLoss::streamDeadline)
        observeDeadline(now, hardware_.clock());
    record(loss);
    return nullptr;
}

bool BlackHoleAudioBus::canReuseVerification(const Turn& checked, const Turn* paired, Time now) const
{
    const Time due = std::max(checked.nextCheck, paired ? paired->nextCheck : 0);
    // A verification made for something else, such as a lease renewal, will do if it began when
    // both checks were due and is still fresh. With both due at 1050 ms, one that ran from 1055 to
    // 1058 serves a poll at 1060.
    return monitoring_ && turn(Route::mic) && turn(Route::speaker) && checked.nextCheck != 0 &&
           checked.client == confirmedClient_ && verifiedStart_ >= due && now >= verifiedStart_ &&
           hardware_.clock() < statusUntil_;
}

bool BlackHoleAudioBus::grantWindows(Turn& checked, Turn* paired, Time started, Time verified)
{
    // The nearest of three ends: verified at 2000 ms with a lease until 2100, the window ends at
    // 2100, not 2150.
    const auto windowOf = [&](const Turn& granted) { return std::min({verified + windowLife, expires_, granted.end}); };
    if (!checked.ring->allow(windowOf(checked)) || (paired && !paired->ring->allow(windowOf(*paired))))
        return false;

    const Turn& second = paired ? *paired : checked;
    const Time due = std::min(checked.nextCheck, second.nextCheck);
    const Time previousEnd = std::min(checked.windowEnd, second.windowEnd);
    if (due != 0 && previousEnd != 0)
        logRenewal(due, started, std::max(checked.ring->lastGrantAt(), second.ring->lastGrantAt()), previousEnd);

    for (Turn* granted : {&checked, paired}) {
        if (granted) {
            // Checks fall due after 50 ms, which leaves up to 100 ms of the window for a late call
            // and the verification.
            granted->nextCheck = verified + checkPeriod;
            granted->windowEnd = windowOf(*granted);
        }
    }
    if (paired)
        ++timing_.reused;
    return true;
}

void BlackHoleAudioBus::retire(const Turn& closing)
{
    closing.ring->clear();
    completedPlayout_.include(closing.ring->counts());
}

bool BlackHoleAudioBus::closeTurn(Route route)
{
    // Out of its slot first, so that nothing called below treats it as open.
    const auto closing = std::exchange(turn(route), std::nullopt);
    if (!closing)
        return false;

    const auto loss = closing->ring->lossAtClose();
    retire(*closing);
    if (loss == DeviceLoss::streamDeadline)
        observeDeadline(*closing, hardware_.clock(), hardware_.clock());
    if (loss)
        note(*loss);
    // A stream that did not stop breaks even an unconfirmed bus, which record() alone would leave
    // usable.
    if (!closing->stop()) {
        record(DeviceLoss::streamClose);
        broken_ = true;
    }
    if (loss) {
        invalidateConfirmation();
        return false;
    }

    if (!live())
        return false;
    // A capture under monitoring counts only if its client is still there. In the other cases the
    // check is left to stillServes(), which writeOutput() and inputValid() call.
    return !monitoring_ || route == Route::mic || (client(route, Check::full) == closing->client && live());
}

std::optional<std::uint64_t> BlackHoleAudioBus::startOutput()
{
    const auto lock = hold();
    const BlackHoleBuffer* ring = start(Route::mic, std::nullopt);
    return ring ? std::optional(ring->epoch()) : std::nullopt;
}

std::optional<MicPosition> BlackHoleAudioBus::outputPosition()
{
    const auto lock = hold();
    BlackHoleBuffer* ring = check(Route::mic);
    return ring ? ring->position() : std::nullopt;
}

MicWriteResult BlackHoleAudioBus::writeOutput(const QByteArray& frames, std::uint64_t epoch)
{
    const auto lock = hold();
    return writeOutput(frames, epoch, driver::blockFrames);
}

MicWriteResult BlackHoleAudioBus::writeOutput(const QByteArray& frames, std::uint64_t epoch, int limit)
{
    using enum MicWriteResult;
    if (!turn(Route::mic) || turn(Route::mic)->ring->epoch() != epoch)
        return rejected;
    if (frames.isEmpty()) {
        // Copied because the turn is gone after closeTurn().
        const AudioProcessId peer = turn(Route::mic)->client;
        return closeTurn(Route::mic) && stillServes(Route::mic, peer) ? accepted : rejected;
    }

    BlackHoleBuffer* ring = check(Route::mic);
    if (!ring)
        return rejected;
    if (ring->enqueue(frames, limit))
        return accepted;

    const auto position = ring->position();
    const bool ranDry = position && position->firstGap > 0;
    // While monitoring, a refused write is a loss and breaks the bus; otherwise the caller just
    // gets the result. A recorded gap means that the ring ran dry, and without one the loss is an
    // overflow.
    if (monitoring_ && !sessionOver())
        record(ranDry ? DeviceLoss::streamInterrupted : DeviceLoss::streamOverflow);
    return ranDry ? underrun : rejected;
}

std::optional<QByteArray> BlackHoleAudioBus::startInput(std::optional<double> waitForSpeech)
{
    const auto lock = hold();
    const BlackHoleBuffer* ring = start(Route::speaker, waitForSpeech);
    return ring ? std::optional(ring->stamp()) : std::nullopt;
}

std::optional<SpeakerCapture> BlackHoleAudioBus::readInput()
{
    const auto lock = hold();
    BlackHoleBuffer* ring = check(Route::speaker);
    auto frames = ring ? ring->dequeue() : std::nullopt;
    if (!frames)
        return std::nullopt;
    return SpeakerCapture{ring->stamp(), std::move(*frames)};
}

void BlackHoleAudioBus::finishInput(const QByteArray& stamp)
{
    const auto lock = hold();
    if (!turn(Route::speaker) || turn(Route::speaker)->ring->stamp() != stamp)
        return;
    const AudioProcessId peer = turn(Route::speaker)->client;
    // Kept only after a close that succeeded; inputValid() later verifies that the same client is
    // still on the route.
    if (closeTurn(Route::speaker))
        finished_ = {stamp, peer};
}

bool BlackHoleAudioBus::inputValid(const QByteArray& stamp)
{
    const auto lock = hold();
    return finished_ && finished_->stamp == stamp && stillServes(Route::speaker, finished_->client);
}

} // namespace sollerin
