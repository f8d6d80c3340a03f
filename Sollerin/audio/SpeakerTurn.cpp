/*
 * Runs one listening turn on a worker thread. start() opens a speaker capture or takes one over,
 * poll() fetches and converts its frames on a timer, and hear() feeds them to the MicTurn until it
 * ends. finish() and lost audio both lead to complete(), which posts the result to the main
 * thread. Each start and cancel raises the generation, and posts from an older one are dropped.
 */
#include "Sollerin/audio/SpeakerTurn.h"

namespace sollerin {
namespace {

constexpr double stallSeconds = 1.5;
constexpr double latePollSeconds = 0.075;
constexpr double meterSeconds = 0.1;
// Four seconds of 16 kHz mono 16-bit PCM: 4 * 16,000 * 2 bytes.
constexpr qsizetype maxResumedBytes = 128'000;

constexpr auto cannotStartOnPair =
    "Select BlackHole 16ch as the other app’s speaker and verify audio permission before listening.";
constexpr auto cannotStartOnDriver = "Select Sollerin™ Speaker and verify the updated audio driver before listening.";
constexpr auto lostAudio = "The virtual speaker stopped or lost audio. No microphone was opened.";
constexpr auto noSpeech = "No clear speech reached the virtual speaker.";
constexpr auto noLongerIntact = "Speaker permission ended or the input changed. Audio discarded.";

bool canResume(DeviceAudio& route, const SpeakerResume& resume)
{
    return route.usesBlackHole() && route.verify() && route.speakerReady() && !resume.stamp.isEmpty() &&
           resume.pcm.size() % 2 == 0 && resume.pcm.size() <= maxResumedBytes;
}

} // namespace

SpeakerTurn::SpeakerTurn() = default;

SpeakerTurn::~SpeakerTurn()
{
    cancel();
}

int SpeakerTurn::pollMilliseconds(const DeviceAudio& route)
{
    return route.usesBlackHole() ? 13 : 15;
}

void SpeakerTurn::observedCheck(DeviceAudio& route, double elapsed)
{
    if (route.usesBlackHole() && elapsed >= latePollSeconds)
        route.raiseReserveWarning();
}

void SpeakerTurn::start(std::shared_ptr<DeviceAudio> route, std::optional<double> waitForSpeech,
                        std::optional<SpeakerResume> resume, std::function<void(double)> level,
                        std::function<void(Result)> done)
{
    const bool started = worker_.sync([&] {
        const MicTurn turn({.rollingIdle = waitForSpeech.has_value()});
        // `done` is copied, not moved, because the failure path below still calls it.
        return begin({route, std::move(level), done, turn}, waitForSpeech, resume);
    });
    if (started)
        return;
    // A capture handed over for resuming has to be released here, since no turn took charge of it.
    if (resume)
        route->finishSpeaker(resume->stamp);
    notify(done, std::unexpected(DeviceIssue{route->usesBlackHole() ? cannotStartOnPair : cannotStartOnDriver}));
}

bool SpeakerTurn::begin(Running running, std::optional<double> waitForSpeech,
                        const std::optional<SpeakerResume>& resume)
{
    if (running_)
        return false;
    if (resume) {
        if (!waitForSpeech || !canResume(*running.route, *resume))
            return false;
        running.stamp = resume->stamp;
        running.converter = resume->converter;
        // When the handed-over PCM already completes the turn, the first poll ends it, after
        // checking that the capture is still alive.
        running.completeOnResume = !resume->pcm.isEmpty() && running.turn.append(resume->pcm);
    } else if (const auto stamp = running.route->openSpeaker(waitForSpeech)) {
        running.stamp = *stamp;
    } else {
        return false;
    }

    // Both clocks start now, so the first poll is not taken for a stall or a late one.
    running.lastFrames = running.lastPoll = uptime();
    if (waitForSpeech)
        running.speechDeadline = running.lastPoll + *waitForSpeech;
    // Voids whatever the previous turn posted but the main thread has not run yet.
    ++generation_;
    running_ = std::move(running);
    worker_.schedule(pollMilliseconds(*running_->route), [this] { poll(); });
    return true;
}

void SpeakerTurn::poll()
{
    Running& running = *running_;
    const double now = uptime();
    // Empty captures do not renew lastFrames, so 1.5 seconds without frames end the turn as lost
    // audio, just as a failed capture or a foreign stamp does.
    const auto capture = now - running.lastFrames < stallSeconds ? running.route->capture() : std::nullopt;
    const auto pcm =
        capture && capture->stamp == running.stamp ? running.converter.convert(capture->frames) : std::nullopt;
    if (!pcm)
        return complete(std::unexpected(DeviceIssue{lostAudio}));

    // Reads the clock again, so the time spent in capture and conversion counts as delay too.
    observedCheck(*running.route, uptime() - running.lastPoll);
    running.lastPoll = now;
    if (!capture->frames.isEmpty())
        running.lastFrames = now;

    if (running.completeOnResume)
        finish();
    else if (!pcm->isEmpty())
        hear(*pcm, now);
}

void SpeakerTurn::hear(const QByteArray& pcm, double now)
{
    Running& running = *running_;
    // Appended before the deadline is checked, so speech that begins in this very block still
    // saves the turn.
    const bool ended = running.turn.append(pcm);
    if (running.speechDeadline && now >= *running.speechDeadline && !running.turn.heard())
        return finish();
    if (now - running.lastMeter > meterSeconds) {
        running.lastMeter = now;
        postIfCurrent([report = running.level, level = running.turn.level()] { notify(report, level); });
    }
    if (ended)
        finish();
}

void SpeakerTurn::finish()
{
    // Also reached from poll(), already on the worker. Does nothing once the turn has ended.
    worker_.sync([this] {
        if (!running_)
            return;
        const auto wav = running_->turn.wav();
        complete(wav ? Result(*wav) : std::unexpected(DeviceIssue{.errorDescription = noSpeech, .silence = true}));
    });
}

// Copies what the delivery needs before reset() empties running_. References into running_ are
// dead afterwards, so callers must return at once. A WAV is checked again on the main thread just
// before delivery and becomes an error if the speaker is no longer valid.
void SpeakerTurn::complete(Result result)
{
    auto deliver = [route = running_->route, stamp = running_->stamp, done = running_->done, result] {
        const bool spoilt = result && !route->speakerValid(stamp);
        notify(done, spoilt ? std::unexpected(DeviceIssue{noLongerIntact}) : result);
    };
    reset();
    postIfCurrent(std::move(deliver));
}

void SpeakerTurn::cancel()
{
    worker_.sync([this] {
        // Raised even when nothing is running, so that a finished turn's result still waiting on
        // the main thread is dropped.
        ++generation_;
        reset();
    });
}

bool SpeakerTurn::cancelIfQuiet()
{
    // Test and cancel share one step on the worker, so no poll can add speech between them.
    return worker_.sync([this] {
        const bool quiet = running_ && running_->turn.quietForProfileChange();
        if (quiet)
            cancel();
        return quiet;
    });
}

void SpeakerTurn::reset()
{
    worker_.stop();
    // Empties running_ first, so a second reset finds nothing and the speaker is finished once per
    // turn.
    if (const auto ended = std::exchange(running_, std::nullopt))
        ended->route->finishSpeaker(ended->stamp);
}

void SpeakerTurn::postIfCurrent(std::function<void()> action)
{
    postToMain(lifetime_.guard([this, generation = generation_.load(), action = std::move(action)] {
        if (generation == generation_)
            action();
    }));
}

} // namespace sollerin
