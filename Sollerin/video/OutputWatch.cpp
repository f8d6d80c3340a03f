/*
 * Decides whether an output session may go on and whether a frame may be published, from times
 * that the caller passes in. A frame goes through `admit`, which marks the output busy, and then
 * through `complete`, which frees it and notes the time. `check` reads those same fields, with the
 * heartbeat and the receiver's state, and gives the first reason to stop.
 */
#include "Sollerin/video/OutputWatch.h"

#include "webcam_shared/Webcam.h"

#include <cmath>
#include <numeric>

namespace sollerin {
namespace {

constexpr double plainSessionSeconds = 1800;
constexpr double maxMeetingSeconds = 7200;
constexpr double firstFrameSeconds = 8;
constexpr double frameGapSeconds = 1.1;
constexpr double firstReceiverSeconds = 120;

// ANDs two pixels at a time into the alpha mask, so a single alpha below 255 clears a bit for
// good. `faultOf` checks the frame's size before it calls this.
bool isOpaque(const QByteArray& frame)
{
    constexpr std::uint64_t twoAlphas = 0xFF000000FF000000;
    const auto* pairs = reinterpret_cast<const std::uint64_t*>(frame.constData());
    return std::accumulate(pairs, pairs + frame.size() / 8, twoAlphas, std::bit_and()) == twoAlphas;
}

} // namespace

std::optional<OutputWatch> OutputWatch::begin(const std::optional<Meeting>& meeting, double now)
{
    // The test is written as a negation so that a NaN is refused too. At now = 100, a limit of
    // 7300 leaves 7200 seconds and passes; 7301 does not.
    if (meeting && !(now < meeting->end && meeting->end <= meeting->limit && meeting->limit - now <= maxMeetingSeconds))
        return std::nullopt;
    return OutputWatch(meeting, now);
}

OutputWatch::OutputWatch(const std::optional<Meeting>& meeting, double now)
    : meeting_(meeting)
    , started_(now)
    , heartbeat_(now)
{
}

double OutputWatch::sessionDeadline() const
{
    return meeting_ ? meeting_->end : started_ + plainSessionSeconds;
}

std::optional<OutputWatch::Stop> OutputWatch::check(bool hasClients, double now)
{
    if (now - heartbeat_ > Webcam::leaseLife)
        return Stop{StopCause::heartbeat, "The avatar control heartbeat expired."};
    if (now >= sessionDeadline())
        return Stop{std::nullopt, "The avatar output session ended."};
    if (auto stop = checkFrames(now))
        return stop;

    // Once set, this stays set, so a later lack of clients counts as a disconnection and the
    // two-minute wait no longer applies.
    connected_ |= hasClients;
    if (connected_ && !hasClients)
        return Stop{StopCause::receiver, "The local PipeWire receiver disconnected."};
    if (!connected_ && now - started_ >= firstReceiverSeconds)
        return Stop{StopCause::receiver, "No PipeWire receiver connected within two minutes."};
    return std::nullopt;
}

std::optional<OutputWatch::Stop> OutputWatch::checkFrames(double now) const
{
    // Zero means that no frame has completed yet, so the longer first wait counts from the
    // session's start.
    const bool hadFrame = drained_ != 0;
    if (hadFrame ? now - drained_ < frameGapSeconds : now - started_ < firstFrameSeconds)
        return std::nullopt;
    const QString text = hadFrame ? "Avatar frames stopped for 1.1 seconds." : "No first avatar frame in 8 seconds.";
    const QString detail =
        busy_ ? "Metal did not finish a frame." : rejectedFrame_.value_or("No fresh frame reached the output.");
    return Stop{StopCause::frames, text + ' ' + detail};
}

bool OutputWatch::extendMeeting(double until, double now)
{
    if (!meeting_ || !(now < meeting_->end && meeting_->end < until && until <= meeting_->limit))
        return false;
    meeting_->end = until;
    return true;
}

bool OutputWatch::admit(const QByteArray& frame, double captured, std::uint64_t generation, double now)
{
    // A refusal for being busy leaves `rejectedFrame_` as it was.
    if (busy_)
        return false;
    rejectedFrame_ = faultOf(frame, captured, generation, now);
    if (rejectedFrame_)
        return false;
    lastCapture_ = captured;
    revision_ = generation;
    busy_ = true;
    return true;
}

std::optional<QString> OutputWatch::faultOf(const QByteArray& frame, double captured, std::uint64_t generation,
                                            double now) const
{
    if (frame.size() != Webcam::bytes)
        return "Expected a 1280 × 720 BGRA frame.";
    if (generation == 0)
        return "The avatar frame had no source generation.";
    if (generation < revision_)
        return "The frame came from an earlier avatar.";
    // This must precede the comparisons below, as a NaN would pass all of them.
    if (!std::isfinite(captured))
        return "The avatar timestamp was invalid.";
    if (captured <= lastCapture_)
        return "The avatar timestamp was repeated or out of order.";
    if (captured > now)
        return "The avatar timestamp was in the future.";
    if (now - captured > Webcam::frameLife)
        return "The avatar frame arrived over 250 ms late.";
    if (!isOpaque(frame))
        return "The avatar frame contained non-opaque pixels.";
    return std::nullopt;
}

std::optional<OutputWatch::Stop> OutputWatch::complete(bool published, double now)
{
    // Both failures leave `busy_` set, so `admit` takes no further frame.
    if (!published)
        return Stop{StopCause::frames, "Metal failed to publish the avatar frame."};
    if (now - lastCapture_ > Webcam::frameLife)
        return Stop{StopCause::frames, "Metal finished the avatar frame over 250 ms after capture."};
    busy_ = false;
    drained_ = now;
    return std::nullopt;
}

} // namespace sollerin
