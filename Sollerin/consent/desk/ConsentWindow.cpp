/*
 * Records a fixed stretch of a route's audio by polling it on a worker. `start` checks the route
 * and opens the speaker, `tick` converts and appends each capture, and `finish` stops the polling,
 * judges the clip and reports. `valid` asks the route again on each call, so a finished clip can
 * still become invalid.
 */
#include "Sollerin/consent/desk/ConsentWindow.h"

#include "Sollerin/audio/BlackHoleAudioBus.h"
#include "Sollerin/listening/SpeechPcm.h"

namespace sollerin {
namespace {

constexpr int tickMilliseconds = 12;
constexpr double windowSeconds = 5;
// A last tick that comes this late means that the capture stalled.
constexpr double stalledSeconds = 5.15;
constexpr double shortestSeconds = 4.5;
// At 24,000 two-byte samples a second, this is 5 seconds of audio, and the minimum below is 4.5.
constexpr qsizetype byteLimit = 240'000;
constexpr qsizetype fewestBytes = 216'000;

} // namespace

ConsentWindow::ConsentWindow(std::shared_ptr<DeviceAudio> route)
    : route_(std::move(route))
{
}

ConsentWindow::~ConsentWindow()
{
    worker_.sync([this] {
        worker_.stop();
        if (stamp_)
            route_->finishSpeaker(*stamp_);
        speech_pcm::wipe(samples_);
    });
}

bool ConsentWindow::routeIsQuietAndSound() const
{
    auto* const bus = dynamic_cast<BlackHoleAudioBus*>(route_->bus().get());
    return bus && bus->confirmedZoomRoute() && !bus->monitoringInput() &&
           route_->selection() == DeviceSelection::audio && !route_->firstLoss() && route_->verify() &&
           route_->speakerReady() && route_->micReady();
}

bool ConsentWindow::start(std::function<void()> finished)
{
    return worker_.prime([&] {
        // `stamp_` stays set after a recording, so a window records only once.
        if (stamp_ || !routeIsQuietAndSound())
            return false;
        began_ = uptime();
        stamp_ = route_->openSpeaker();
        if (!stamp_)
            return false;
        // A buffer that never moves leaves no copy behind.
        samples_.reserve(byteLimit);
        finished_ = std::move(finished);
        worker_.schedule(tickMilliseconds, [this] { tick(); });
        return true;
    });
}

void ConsentWindow::tick()
{
    const double elapsed = uptime() - began_;
    // A tick at 5.1 seconds ends the window normally; one at 5.2 fails the clip.
    if (elapsed >= windowSeconds)
        return finish(elapsed < stalledSeconds);

    auto capture = route_->capture();
    auto pcm = capture && capture->stamp == stamp_ ? converter_.mono(capture->frames) : std::nullopt;
    if (!pcm)
        return finish(false);
    // The clock is read again because capturing and converting take time. The append is cut to the
    // space left, so the reserved buffer never grows.
    if (uptime() - began_ < windowSeconds)
        samples_.append(pcm->constData(), std::min(pcm->size(), byteLimit - samples_.size()));
    speech_pcm::wipe(capture->frames);
    speech_pcm::wipe(*pcm);

    // A buffer that is full before 4.5 seconds was filled faster than real time, so the clip
    // fails.
    if (samples_.size() == byteLimit)
        finish(elapsed >= shortestSeconds);
}

void ConsentWindow::finish(bool onTime)
{
    worker_.stop();
    route_->finishSpeaker(*stamp_);
    converter_ = {};
    validClip_ = onTime && samples_.size() >= fewestBytes;
    // `valid` reads `validClip_`, so the clip's own result must be stored before the route's state
    // narrows it.
    validClip_ = valid();
    if (!validClip_)
        speech_pcm::wipe(samples_);
    finished_();
}

bool ConsentWindow::valid() const
{
    // `finish` and `take` call this on the worker itself, so `sync` has to work from there too.
    return worker_.sync([this] { return validClip_ && !route_->firstLoss() && route_->speakerValid(*stamp_); });
}

std::optional<QByteArray> ConsentWindow::take()
{
    return worker_.sync([this]() -> std::optional<QByteArray> {
        if (valid() && !samples_.isEmpty())
            return std::exchange(samples_, {});
        speech_pcm::wipe(samples_);
        return std::nullopt;
    });
}

} // namespace sollerin
