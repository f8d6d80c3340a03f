/*
 * Records from the expected microphone, either one question or, in continuous mode, a run of
 * segments reported as events. The stream's callback only fills a buffer; a repeating poll on the
 * queue drains it into the capture window and acts on the step that comes back. A slower check
 * finds a changed route or a stall even when no samples arrive. Failures and finished questions
 * both end in close, which releases the stream and hands over the result.
 */
#include "Sollerin/listening/MicCapture.h"

#include "Sollerin/listening/MicRoute.h"
#include "Sollerin/listening/SpeechPcm.h"
#include "platform/audio/AudioStream.h"
#include "platform/audio/Pcm.h"
#include "platform/core/SerialQueue.h"

namespace sollerin {
namespace {

using Step = MicCaptureWindow::Step;

constexpr auto pollInterval = 10ms;
constexpr auto watchdogInterval = 100ms;
constexpr auto meterInterval = 125ms;
// One second of mono audio is the most that one read takes; four seconds may wait before a write
// fails.
constexpr std::size_t maxBufferSamples = speech_pcm::sampleRate;
constexpr std::size_t backlogSamples = 4 * maxBufferSamples;

MicCaptureWindow::Instant now()
{
    return MicCaptureWindow::Instant(uptimeNanoseconds());
}

} // namespace

MicCapture::MicCapture(SerialQueue& queue, QString expectedUID, MicCaptureWindow::Listening listening)
    : queue_(queue)
    , expectedUID_(std::move(expectedUID))
    , listening_(listening)
    , window_(listening, {})
    , recorded_(backlogSamples)
{
}

MicCapture::~MicCapture() = default;

QByteArray MicCapture::pcmOf(std::span<const float> samples)
{
    return sampleBytes(pcmFromFloats(samples));
}

void MicCapture::begin(Reports reports)
{
    // cancel() may come before begin(), and then no stream is opened.
    if (cancelled_)
        return;
    reports_ = std::move(reports);

    const auto input = MicRoute::allowedInput();
    // Recording from another microphone than the one asked for is refused, even if that one is
    // allowed.
    if (!input || input->uid != expectedUID_)
        return fail(MicFailure::route);

    const AudioStream::Options options{.name = "Question",
                                       .device = input->id,
                                       .direction = AudioDirection::input,
                                       .rate = speech_pcm::sampleRate,
                                       .channels = 1,
                                       .remix = true};
    stream_ = AudioStream::open(options, [this](const AudioCycle& cycle) {
        // Only stores and flags; takeSamples turns the flag into a failure.
        if (!recorded_.write(cycle.samples))
            overflowed_ = true;
    });
    if (!routeValid())
        return fail(MicFailure::unavailable);

    // Replaces the window from the constructor, whose start was zero, so that time counts from the
    // opened stream.
    window_ = MicCaptureWindow(listening_, now());
    poll();
}

void MicCapture::finish()
{
    // Audio still waiting belongs to the question. Draining it can itself end the capture, hence
    // the check that follows.
    takeSamples();
    if (listening())
        submit();
}

void MicCapture::cancel()
{
    // The flag counts at once, while the closing waits its turn on the queue. close() looks at the
    // flag, so a cancelled capture calls no completion.
    cancelled_ = true;
    queue_.async([self = shared_from_this()] { self->close(std::nullopt); });
}

void MicCapture::fail(MicFailure failure)
{
    close(std::unexpected(failure));
}

bool MicCapture::canPublish()
{
    if (continuous() && listening())
        supervise();
    // Asked again because supervise() may just have ended the capture.
    return continuous() && listening();
}

std::optional<QByteArray> MicCapture::deliver(const MicCaptureWindow::Endpoint& endpoint)
{
    return canPublish() ? window_.deliver(endpoint.token, endpoint.count) : std::nullopt;
}

bool MicCapture::resolveIfQuiet(std::uint64_t token, MicCaptureWindow::Resolution resolution)
{
    // Speech that is recorded but not yet read must count before the window decides on quiet.
    takeSamples();
    if (!canPublish() || !window_.resolve(token, resolution, now()))
        return false;
    if (resolution == MicCaptureWindow::Resolution::seal)
        cancel();
    return true;
}

bool MicCapture::cancelIfQuiet()
{
    const MicTurn& turn = window_.turn();
    // Continuous listening must be quiet in both senses, a single question only in the first.
    const bool quiet = turn.quietForProfileChange() && (!continuous() || turn.quietForReply());
    if (!listening() || window_.awaitingDecision() || !quiet || window_.step(now()) != Step::collecting)
        return false;
    cancel();
    return true;
}

bool MicCapture::routeValid() const
{
    const auto input = MicRoute::allowedInput();
    // listening() has to come first, as close() leaves no stream to ask.
    return listening() && !stream_->ended() && input && input->uid == expectedUID_;
}

void MicCapture::poll()
{
    takeSamples();
    if (listening() && now() - lastSupervised_ >= watchdogInterval)
        supervise();
    // Polling stops by itself once the capture has ended. Until then the queued call holds a
    // shared pointer that keeps this object alive.
    if (listening())
        queue_.asyncAfter(pollInterval, [self = shared_from_this()] { self->poll(); });
}

void MicCapture::takeSamples()
{
    while (listening() && recorded_.size() > 0) {
        if (!routeValid())
            return fail(MicFailure::changed);
        // A question with a hole in it could say something that the user did not.
        if (overflowed_)
            return fail(MicFailure::unavailable);

        // A backlog of 2.5 seconds is taken in three rounds, of 1, 1 and 0.5 seconds, with the
        // route checked before each.
        std::vector<float> samples(std::min(recorded_.size(), maxBufferSamples));
        recorded_.read(samples);
        if (!take(pcmOf(samples)))
            return;

        if (reports_.prepare && !window_.awaitingDecision()) {
            if (auto preview = window_.turn().prepareWav())
                reports_.prepare(std::move(*preview));
        }
        if (now() - lastMeter_ > meterInterval) {
            lastMeter_ = now();
            reports_.level(window_.turn().level());
        }
    }
}

// False when the audio ended the capture.
bool MicCapture::take(const QByteArray& pcm)
{
    if (continuous()) {
        const auto events = window_.continueCapture(pcm, now(), uptime());
        if (events)
            std::ranges::for_each(*events, reports_.event);
        else
            fail(events.error());
        return events.has_value();
    }

    const Step step = window_.append(pcm, now());
    if (step == Step::stalled) {
        fail(MicFailure::noBuffers);
    } else if (step == Step::complete) {
        // Noted before submit(), which closes the capture and reports this time.
        if (window_.turn().endpointMilliseconds())
            endpointTime_ = uptime();
        submit();
    }
    return step == Step::collecting;
}

void MicCapture::supervise()
{
    lastSupervised_ = now();
    if (!routeValid())
        return fail(MicFailure::changed);
    switch (window_.step(now())) {
    case Step::collecting:
        return;
    case Step::complete:
        // Completion is the normal end of a single question, but continuous listening treats it as
        // having reached its limit.
        return continuous() ? fail(MicFailure::continuationLimit) : submit();
    case Step::stalled:
        return fail(MicFailure::noBuffers);
    }
}

void MicCapture::submit()
{
    if (!routeValid())
        return fail(MicFailure::changed);
    if (window_.step(now()) == Step::stalled)
        return fail(MicFailure::noBuffers);

    if (continuous()) {
        // An error ends the capture. An endpoint goes out as an event, and an empty one means
        // there is nothing to report; neither closes the capture here.
        const auto endpoint = window_.finishSegment(now(), uptime());
        if (!endpoint)
            fail(endpoint.error());
        else if (*endpoint)
            reports_.event(**endpoint);
    } else if (auto wav = window_.turn().wav()) {
        close(std::move(*wav));
    } else {
        fail(window_.turn().hasSamples() ? MicFailure::quiet : MicFailure::noBuffers);
    }
}

void MicCapture::close(std::optional<std::expected<QByteArray, MicFailure>> result)
{
    // Taken out first, so that a second close, such as the one queued by cancel(), finds no
    // handler to call.
    const auto completion = std::exchange(reports_.completion, nullptr);
    // Must be read before the window is discarded below.
    const auto endpointMilliseconds = continuous() ? std::nullopt : window_.turn().endpointMilliseconds();
    stream_.reset();
    recorded_.discard(recorded_.size());
    window_.discard();
    if (completion && result && !cancelled_)
        completion({std::move(*result), endpointMilliseconds, endpointTime_});
}

} // namespace sollerin
