/*
 * Reads whether the microphone is muted in a Zoom meeting and, on request, presses the mute button
 * and reads it back to confirm. A successful `observe` leaves a review on the main thread, and
 * `request` takes it away, so one object serves one observation and at most one change. Probing
 * and pressing run on the mute button queue, while the caller's own check is asked on the main
 * thread. Deadlines are points of uptime, handed down from the public calls to the searches.
 */
#include "Sollerin/zoom/ZoomWorkplaceMic.h"

#include "Sollerin/zoom/MuteButtonFinder.h"
#include "Sollerin/zoom/ZoomWorkers.h"
#include "platform/core/Try.h"

namespace sollerin {
namespace {

constexpr double observeSeconds = 1.2;
constexpr double requestSeconds = 2;
constexpr double reviewLifeSeconds = 30;
// Six pauses of 60 ms give Zoom at least 360 ms to show its new state, a small part of the 2 s
// that a request may take.
constexpr int maxReadBacks = 6;
constexpr auto readBackPause = 60ms;

} // namespace

ZoomWorkplaceMic::Result ZoomWorkplaceMic::Result::observed(bool muted, bool pressed)
{
    return {muted ? "muted" : "unmuted", "ready", pressed};
}

// Once a press may have gone out, the given block no longer counts: `failure(Block::expired,
// true)` gives the word for `uncertain`.
ZoomWorkplaceMic::Result ZoomWorkplaceMic::Result::failure(Block block, bool pressed)
{
    return {"unknown", zoomBlockWords.word(pressed ? Block::uncertain : block), pressed};
}

// The mute state is left out, so that a reading after the press can still match the one before it.
// Callers compare `muted` themselves.
bool ZoomWorkplaceMic::Snapshot::matches(const Snapshot& other) const
{
    return launch == other.launch && sameElement(room, other.room) && sameElement(button, other.button);
}

ZoomWorkplaceMic::ZoomWorkplaceMic(Probe probe)
    : probe_(std::move(probe))
{
}

void ZoomWorkplaceMic::observe(const BlackHoleRoutes& routes, AudioProcessId peer, const Check& stillValid,
                               const Completion& completion)
{
    // A call refused because `stillValid` fails does not use up the object. After that `used_` is
    // set before the work is queued, so a second call is denied even while the first is under way.
    if (used_ || !stillValid())
        return completion(Result::failure(Block::denied));
    used_ = true;

    const double deadline = uptime() + observeSeconds;
    ZoomWorkers::muteButton().async([=, probe = probe_] { return probe(routes, peer, deadline); },
                                    [=, self = shared_from_this()](const ZoomRead<Snapshot>& snapshot) {
                                        if (!snapshot)
                                            return completion(Result::failure(snapshot.error()));
                                        // The reading may have waited in the queue, so a good one
                                        // that comes after 1.2 s is dropped and leaves no review.
                                        if (!stillValid() || uptime() >= deadline)
                                            return completion(Result::failure(Block::expired));
                                        self->review_ = Review{routes, peer, *snapshot, uptime() + reviewLifeSeconds};
                                        completion(Result::observed(snapshot->muted, false));
                                    });
}

void ZoomWorkplaceMic::request(bool muted, const QUuid& ticket, const BlackHoleRoutes& routes, AudioProcessId peer,
                               const Check& stillValid, const Completion& completion)
{
    // The review is taken before it is checked, so a denied request uses it up too.
    const auto review = std::exchange(review_, std::nullopt);
    if (!review || review->routes != routes || review->peer != peer || ticket.isNull() || !stillValid())
        return completion(Result::failure(Block::denied));

    // A review with 0.5 s left gives the request 0.5 s, not 2 s. One that has run out puts the
    // deadline in the past, and `change` then stops at its first check.
    const double deadline = std::min(uptime() + requestSeconds, review->expires);
    const Check validOnMain = [=] { return stillValid() && uptime() < deadline; };
    // For the worker only: asking from the main thread would make that thread wait for itself. The
    // time is compared first, which spares the question once the deadline is past.
    const Check valid = [=] { return uptime() < deadline && ZoomWorkers::askMainThread(validOnMain, deadline); };
    ZoomWorkers::muteButton().async(
        [=, self = shared_from_this()] { return self->change(*review, muted, deadline, valid); },
        [=](const Result& result) {
            // A success that arrives too late becomes `expired`, or `uncertain` if the button was
            // pressed.
            completion(result.ok() && !validOnMain() ? Result::failure(Block::expired, result.pressed) : result);
        });
}

ZoomWorkplaceMic::Result ZoomWorkplaceMic::change(const Review& review, bool muted, double deadline,
                                                  const Check& valid) const
{
    if (!valid())
        return Result::failure(Block::expired);
    const auto before = probe_(review.routes, review.peer, deadline);
    if (!before)
        return Result::failure(before.error());
    // If someone has used the button since the review, `muted` differs and nothing is pressed.
    if (!before->matches(review.snapshot) || before->muted != review.snapshot.muted)
        return Result::failure(Block::changed);
    if (!valid())
        return Result::failure(Block::expired);
    // The button toggles, so a press here would bring about the opposite of the wanted state.
    if (before->muted == muted)
        return Result::observed(muted, false);

    // No value means that nothing was sent. False skips the readings below and ends as
    // `uncertain`; true goes on to read back.
    const auto taken = before->press(valid);
    if (!taken)
        return Result::failure(Block::changed);
    // A press that Zoom did not acknowledge may have arrived all the same, so it counts as sent.
    for (int reading = 0; *taken && reading < maxReadBacks; ++reading) {
        std::this_thread::sleep_for(readBackPause);
        if (!valid())
            break;
        const auto after = probe_(review.routes, review.peer, deadline);
        // A failed reading or a changed scene ends the loop, while the old mute state only leads
        // to another round.
        if (!after || !after->matches(*before))
            break;
        if (after->muted == muted)
            return Result::observed(muted, true);
    }
    return Result::failure(Block::uncertain, true);
}

ZoomRead<ZoomWorkplaceMic::Snapshot> ZoomWorkplaceMic::inspect(const BlackHoleRoutes& routes, AudioProcessId peer,
                                                               double deadline)
{
    if (!trustedForAccessibility())
        return std::unexpected(Block::accessibility);
    const auto launch = routes.zoomLaunch(peer);
    if (!launch)
        return std::unexpected(Block::route);

    const auto inTime = [deadline](const Element&) -> ZoomRead<void> {
        if (uptime() >= deadline)
            return std::unexpected(Block::room);
        return {};
    };
    const auto room = TRY(findMeetingWindow(launch->pid, inTime));
    const auto button = TRY(findMuteButton(room, launch->pid, deadline));
    // The launch is looked up again after the search, because the process may have been replaced
    // meanwhile, and the elements would then not belong to the launch in the snapshot.
    if (uptime() >= deadline || routes.zoomLaunch(peer) != launch)
        return std::unexpected(Block::route);

    // Runs later than the reading, so it holds its own copies and finds the button once more just
    // before pressing it.
    const auto press = [=](const Check& check) -> std::optional<bool> {
        if (!sameElement(button.element->window().value_or(nullptr), room))
            return std::nullopt;
        const auto again = findMuteButton(room, launch->pid, deadline);
        // `check` may wait for the main thread, so the deadline is compared after it, as the last
        // step before the press.
        if (!again || !sameElement(again->element, button.element) || again->muted != button.muted || !check() ||
            uptime() >= deadline)
            return std::nullopt;
        return button.element->press().has_value();
    };
    return Snapshot{*launch, room, button.element, button.muted, press};
}

} // namespace sollerin
