/*
 * Joins spoken turns into one question and puts a time limit on it. In continuous mode a chunk
 * runs through `feedTurn`; when a turn ends, `closeSegment` moves its audio to the end of
 * `joined_`, and a fresh turn takes the rest of the chunk. An endpoint then has to pass `deliver`
 * before `resolve` can seal the window or clear it for the next question. Once `discard` has
 * closed the window, `step` reports a stall for good.
 */
#include "Sollerin/listening/MicCaptureWindow.h"

#include "Sollerin/listening/SpeechPcm.h"

#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace sollerin {

using namespace std::chrono_literals;

namespace {

constexpr auto stallTime = 3s;
constexpr auto questionTime = 20s;
constexpr auto freshBufferTime = 250ms;
constexpr qsizetype maxChunkBytes = speech_pcm::bytesPerSecond;

// Tokens start at an unpredictable value, so that one of an earlier capture never fits a later one.
std::uint64_t firstSequence()
{
    // The lower bound keeps 0 free to mean that no token was issued, and the upper one leaves room
    // to count on without a wrap.
    return QRandomGenerator::system()->bounded(quint64{1}, quint64{std::numeric_limits<qint64>::max()} + 1);
}

} // namespace

MicCaptureWindow::MicCaptureWindow(Listening listening, Instant at)
    : ongoing_(listening == Listening::ongoing)
    , lastBuffer_(at)
    , turn_({.rollingIdle = ongoing_})
{
    if (!ongoing_)
        started_ = at;
}

MicCaptureWindow::Step MicCaptureWindow::step(Instant at) const
{
    if (closed_ || at < lastBuffer_)
        return Step::stalled;
    // A gap of 3 seconds stalls an ongoing capture at any time, but a limited one only before its
    // first samples; after that the 20 seconds end it.
    if ((ongoing_ || !turn_.hasSamples()) && at - lastBuffer_ >= stallTime)
        return Step::stalled;
    return started_ && at - *started_ >= questionTime ? Step::complete : Step::collecting;
}

MicCaptureWindow::Step MicCaptureWindow::append(QByteArrayView bytes, Instant at)
{
    if (const Step before = step(at); before != Step::collecting)
        return before;
    if (bytes.isEmpty())
        return Step::stalled;
    return feedTurn(bytes, at) ? Step::complete : Step::collecting;
}

auto MicCaptureWindow::continueCapture(QByteArrayView bytes, Instant at, double uptime)
    -> std::expected<std::vector<Event>, MicFailure>
{
    const bool wellFormed = !bytes.isEmpty() && bytes.size() <= maxChunkBytes && bytes.size() % 2 == 0;
    if (!ongoing_ || closed_ || !std::isfinite(uptime) || !wellFormed)
        return fail(MicFailure::unavailable);

    std::vector<Event> events;
    while (!bytes.isEmpty()) {
        if (const Step before = step(at); before != Step::collecting)
            return fail(before == Step::stalled ? MicFailure::noBuffers : MicFailure::continuationLimit);

        const bool heardBefore = turn_.heard();
        const bool ended = feedTurn(bytes, at);
        // Earlier segments count too: with 600,000 bytes joined, a voiced turn may hold 40,000
        // more before the question is too long.
        if (turn_.heard() && bufferedBytes() > MicTurn::maxBytes)
            return fail(MicFailure::continuationLimit);
        if (turn_.heard() && !heardBefore && awaitingDecision())
            events.emplace_back(Continuation{});
        if (!ended)
            break;

        const qsizetype tail = turn_.tailBytes();
        // A turn that merely filled up has no endpoint. The tail must also be shorter than what
        // was fed, or the loop would not advance.
        if (!turn_.endpointMilliseconds() || tail >= bytes.size())
            return fail(MicFailure::continuationLimit);
        // `uptime` belongs to the end of the chunk, so a tail of 3,200 bytes puts the endpoint 0.1
        // seconds earlier.
        events.emplace_back(closeSegment(uptime - static_cast<double>(tail) / speech_pcm::bytesPerSecond));
        bytes = bytes.last(tail);
    }
    return events;
}

auto MicCaptureWindow::finishSegment(Instant at, double uptime) -> std::expected<std::optional<Endpoint>, MicFailure>
{
    if (!ongoing_ || !std::isfinite(uptime) || step(at) != Step::collecting)
        return fail(MicFailure::unavailable);
    if (turn_.heard()) {
        if (bufferedBytes() > MicTurn::maxBytes)
            return fail(MicFailure::continuationLimit);
        return closeSegment(uptime);
    }
    // Nothing new was said, but earlier segments still await their decision, so the window stays
    // open instead of failing.
    if (awaitingDecision())
        return std::optional<Endpoint>();
    return fail(turn_.hasSamples() ? MicFailure::quiet : MicFailure::noBuffers);
}

std::optional<QByteArray> MicCaptureWindow::deliver(std::uint64_t token, qsizetype count)
{
    if (closed_ || token > sequence_ || token <= delivered_.value_or(0) || count <= 0 || count > joined_.size())
        return std::nullopt;
    delivered_ = token;
    // Until the decision, segments are only appended to `joined_`, so the `count` of an older
    // endpoint still marks its own question.
    return speech_pcm::wave(QByteArrayView(joined_).first(count));
}

bool MicCaptureWindow::resolve(std::uint64_t token, Resolution resolution, Instant at)
{
    if (!ongoing_ || !awaitingDecision() || token != sequence_ || delivered_ != token)
        return false;
    if (step(at) != Step::collecting || at - lastBuffer_ >= freshBufferTime || !turn_.quietForReply())
        return false;

    if (resolution == Resolution::seal) {
        discard();
    } else {
        joined_.clear();
        // The next question learns the room level afresh; `sequence_` and `delivered_` stay, so
        // old tokens remain spent.
        turn_ = MicTurn({.rollingIdle = true});
        started_.reset();
    }
    return true;
}

void MicCaptureWindow::discard()
{
    closed_ = true;
    joined_.clear();
    turn_ = MicTurn();
    delivered_.reset();
}

bool MicCaptureWindow::feedTurn(QByteArrayView bytes, Instant at)
{
    lastBuffer_ = at;
    const bool ended = turn_.append(bytes);
    if (!started_ && turn_.heard())
        started_ = at;
    return ended;
}

MicCaptureWindow::Endpoint MicCaptureWindow::closeSegment(double time)
{
    sequence_ = (sequence_ == 0 ? firstSequence() : sequence_) + 1;
    joined_.append(turn_.pcm());
    const Endpoint endpoint{sequence_, joined_.size(), turn_.endpointMilliseconds().value_or(0), time};
    // The room level carries over, because a compact turn does not take its opening sound for the
    // room.
    turn_ = MicTurn({.rollingIdle = true, .compactIdle = true, .roomRMS = turn_.roomRMS()});
    started_.reset();
    return endpoint;
}

std::unexpected<MicFailure> MicCaptureWindow::fail(MicFailure failure)
{
    discard();
    return std::unexpected(failure);
}

} // namespace sollerin
