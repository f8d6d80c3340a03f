#include "platform/audio/AudioPlayer.h"

#include "platform/audio/AudioServer.h"
#include "platform/audio/AudioStream.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/core/Clock.h"

#include <QTimer>

#include <algorithm>

namespace sollerin {
namespace {

using namespace std::chrono_literals;

constexpr auto supervisionPeriod = 10ms;
// A sleeping Bluetooth speaker needs seconds to wake.
constexpr double stallSeconds = 5;
// Every output stream runs at the rate of the usual device, so that one made ahead suits any recording.
constexpr int outputRate = 48'000;

std::vector<float> atOutputRate(std::span<const std::int16_t> samples, int rate)
{
    auto floats = floatsFromPcm(samples);
    if (rate == outputRate || floats.empty())
        return floats;
    return resample(floats, rate, outputRate).value_or(std::vector<float>());
}

} // namespace

PreparedOutput::PreparedOutput(AudioDeviceId device, std::unique_ptr<Feed> feed, std::unique_ptr<AudioStream> stream)
    : device_(device)
    , feed_(std::move(feed))
    , stream_(std::move(stream))
{
}

// The stream goes first: its cycles read the feed.
PreparedOutput::~PreparedOutput()
{
    stream_.reset();
}

std::unique_ptr<PreparedOutput> PreparedOutput::open()
{
    const auto graph = audioGraph();
    const AudioDevice* output = graph->defaultDevice(AudioDirection::output);
    if (!output)
        return nullptr;

    auto feed = std::make_unique<Feed>();
    const AudioStream::Options options{.name = "Sollerin voice",
                                       .device = output->id,
                                       .direction = AudioDirection::output,
                                       .rate = outputRate,
                                       .channels = 1,
                                       .remix = true,
                                       .cycleFrames = AudioStream::shortCycleFrames};
    auto stream = AudioStream::open(options, [feed = feed.get()](const AudioCycle& cycle) {
        if (AudioPlayer* player = feed->player)
            player->fill(cycle);
    });
    if (!stream)
        return nullptr;
    return std::unique_ptr<PreparedOutput>(new PreparedOutput(output->id, std::move(feed), std::move(stream)));
}

AudioPlayer::AudioPlayer(std::vector<std::int16_t> samples, int rate)
    : samples_(std::move(samples))
    , rate_(rate)
    , played_(atOutputRate(samples_, rate_))
{
}

AudioPlayer::~AudioPlayer()
{
    stop();
}

bool AudioPlayer::play(std::function<void(bool)> finished, std::unique_ptr<PreparedOutput> prepared)
{
    const auto graph = audioGraph();
    const AudioDevice* output = graph->defaultDevice(AudioDirection::output);
    if (playing_ || !output || played_.empty())
        return false;

    const bool current = prepared && prepared->device_ == output->id && !prepared->stream_->ended();
    output_ = current ? std::move(prepared) : PreparedOutput::open();
    if (!output_)
        return false;

    delivered_ = 0;
    lastCycle_ = uptime();
    output_->feed_->player = this;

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
    output_.reset();
    finished_ = {};
    if (timer_) {
        // This may be running inside the timer's own signal.
        timer_->stop();
        timer_.release()->deleteLater();
    }
}

double AudioPlayer::currentTime() const
{
    const double delivered = double(delivered_) / outputRate;
    if (!playing_ || delivered == 0)
        return 0;
    return std::clamp(std::min(uptime() - origin_, delivered) - latency_, 0.0, duration());
}

// On the stream's real-time thread.
void AudioPlayer::fill(const AudioCycle& cycle)
{
    const std::size_t start = delivered_;
    for (std::size_t frame = 0; frame < cycle.frames() && start + frame < played_.size(); ++frame)
        cycle.samples[frame] = played_[start + frame];
    lastCycle_ = uptime();
    origin_ = lastCycle_ - double(start) / outputRate;
    delivered_ = start + cycle.frames();
}

void AudioPlayer::supervise()
{
    latency_ = std::chrono::duration<double>(output_->stream_->latency()).count();
    const bool reachedEnd = currentTime() >= duration();
    if (!reachedEnd && !output_->stream_->ended() && uptime() - lastCycle_ < stallSeconds)
        return;

    const auto finished = std::move(finished_);
    stop();
    if (finished)
        finished(reachedEnd);
}

} // namespace sollerin
