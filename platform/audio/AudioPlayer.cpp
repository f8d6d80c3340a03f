#include "platform/audio/AudioPlayer.h"

#include "platform/audio/AudioServer.h"
#include "platform/audio/AudioStream.h"
#include "platform/core/Clock.h"

#include <QTimer>

#include <algorithm>

namespace sollerin {
namespace {

using namespace std::chrono_literals;

constexpr auto supervisionPeriod = 10ms;
// A sleeping Bluetooth speaker needs seconds to wake.
constexpr double stallSeconds = 5;

} // namespace

AudioPlayer::AudioPlayer(std::vector<std::int16_t> samples, int rate)
    : samples_(std::move(samples))
    , rate_(rate)
{
}

AudioPlayer::~AudioPlayer()
{
    stop();
}

bool AudioPlayer::play(std::function<void(bool)> finished)
{
    const auto graph = audioGraph();
    const AudioDevice* output = graph->defaultDevice(AudioDirection::output);
    if (playing_ || !output)
        return false;

    delivered_ = 0;
    lastCycle_ = uptime();
    const AudioStream::Options options{.name = "Sollerin voice",
                                       .device = output->id,
                                       .direction = AudioDirection::output,
                                       .rate = rate_,
                                       .channels = 1,
                                       .remix = true};
    stream_ = AudioStream::open(options, [this](const AudioCycle& cycle) {
        const std::size_t start = delivered_;
        for (std::size_t frame = 0; frame < cycle.frames() && start + frame < samples_.size(); ++frame)
            cycle.samples[frame] = float(samples_[start + frame]) / 32'768;
        lastCycle_ = uptime();
        origin_ = lastCycle_ - double(start) / rate_;
        delivered_ = start + cycle.frames();
    });
    if (!stream_)
        return false;

    finished_ = std::move(finished);
    timer_ = std::make_unique<QTimer>();
    timer_->callOnTimeout([this] { supervise(); });
    timer_->start(supervisionPeriod);
    playing_ = true;
    return true;
}

void AudioPlayer::stop()
{
    playing_ = false;
    stream_.reset();
    finished_ = {};
    if (timer_) {
        // This may be running inside the timer's own signal.
        timer_->stop();
        timer_.release()->deleteLater();
    }
}

double AudioPlayer::currentTime() const
{
    const double delivered = double(delivered_) / rate_;
    if (!playing_ || delivered == 0)
        return 0;
    return std::clamp(std::min(uptime() - origin_, delivered) - latency_, 0.0, duration());
}

void AudioPlayer::supervise()
{
    latency_ = std::chrono::duration<double>(stream_->latency()).count();
    const bool reachedEnd = currentTime() >= duration();
    if (!reachedEnd && !stream_->ended() && uptime() - lastCycle_ < stallSeconds)
        return;

    const auto finished = std::move(finished_);
    stop();
    if (finished)
        finished(reachedEnd);
}

} // namespace sollerin
