/*
 * Carries samples between the devices' cycles and the worker through two rings. `process` checks
 * each cycle, then records it into `input` or fills it from `output`; a mismatch sets `lost`,
 * after which cycles no longer touch the rings. When the worker empties a ring through `silence`
 * or `retire`, it closes that ring's gate first. `MacLiveHAL::open` ties the streams and a device
 * watch to one `MacLiveIO` and answers the function that undoes this.
 */
#include "Sollerin/realtime_audio/MacLiveIO.h"

#include "platform/audio/AudioServer.h"
#include "platform/core/Clock.h"
#include "platform/system/Permissions.h"

namespace sollerin {
namespace {

constexpr float maxMagnitude = 8;
constexpr std::size_t maxCycleFrames = 4096;

} // namespace

bool MacLiveRing::append(std::span<const float> samples, int channels)
{
    if (channels < 1 || channels > 2 || samples.empty() ||
        !std::ranges::all_of(samples, [](float sample) { return std::abs(sample) <= maxMagnitude; }))
        return false;

    const std::uint64_t start = samples_.written();
    std::uint64_t lastVoice = lastVoice_;
    const bool stored = samples_.write(samples.size() / std::size_t(channels), [&](std::size_t frame) {
        const float* const first = samples.data() + frame * std::size_t(channels);
        const float mixed = std::clamp((first[0] + first[channels - 1]) * 0.5F, -1.0F, 1.0F);
        // Records the position just past the last audible sample. With 1,000 samples written
        // before and frame 5 audible, it is 1,006, and `audibleQueue` holds until that many have
        // been taken.
        if (std::abs(mixed) >= PlayoutCounts::floor)
            lastVoice = start + frame + 1;
        return mixed;
    });
    lastVoice_ = lastVoice;
    return stored;
}

std::size_t MacLiveRing::drain(std::span<float> samples, int channels)
{
    // Only as many mono samples are read as there are whole frames: 1,024 floats in stereo take
    // 512, which leaves room to spread them.
    const std::size_t frames = samples_.read(samples.first(samples.size() / std::size_t(channels)));
    // Spread from the back, so that no sample is overwritten before it has been copied.
    for (std::size_t frame = frames; channels == 2 && frame-- > 0;)
        samples[2 * frame] = samples[2 * frame + 1] = samples[frame];
    return frames;
}

bool MacLiveRing::follows(const AudioCycle& cycle)
{
    if (nextSample_ && nextSample_ != cycle.sampleTime)
        return false;
    // A cycle at 1,000 with 512 frames must be followed by one at 1,512. The first cycle is
    // accepted at whatever time it has.
    nextSample_ = cycle.sampleTime + std::int64_t(cycle.frames());
    ++ticks_;
    return true;
}

MacLiveIO::MacLiveIO(MacLivePair pair, double until)
    : pair(std::move(pair))
    , deadline(until)
{
}

void MacLiveIO::process(const AudioCycle& cycle, AudioDirection direction, double now)
{
    const bool records = direction == AudioDirection::input;
    // Silence is written before any check, so a cycle that is refused, late or short of samples
    // does not play what the buffer held before.
    if (!records)
        std::ranges::fill(cycle.samples, 0.0F);
    // Past the deadline a cycle is ignored without setting `lost`, which lets the worker report an
    // expiry and not a failure.
    if (now >= deadline)
        return;

    const int channels = (records ? pair.input : pair.output).channels;
    const bool fits = cycle.channels == channels && cycle.samples.size() % std::size_t(channels) == 0 &&
                      cycle.frames() >= 1 && cycle.frames() <= maxCycleFrames;
    // `follows` comes last because it advances the tick count, which should grow only for cycles
    // that fit.
    if (lost || !std::isfinite(now) || !fits || !(records ? input : output).follows(cycle)) {
        lost = true;
    } else if (records) {
        recording_.pass([&] {
            if (!input.append(cycle.samples, channels))
                lost = true;
        });
    } else {
        playing_.pass([&] { play(cycle, now); });
    }
}

void MacLiveIO::play(const AudioCycle& cycle, double now)
{
    // A cycle must end within the window. At 48 kHz, 480 frames last 0.01 seconds, so with an end
    // of 5.0 a cycle at 4.98 plays, while one at 4.995 drops the queue.
    if (now + double(cycle.frames()) / pair.output.rate > outputEnd)
        output.reset();
    const std::size_t frames = output.drain(cycle.samples, cycle.channels);
    level = counts_.played(cycle.samples, cycle.channels, frames, now, pair.output.rate);
    // A wholly empty cycle is not partial, since that is the normal state between replies.
    if (frames > 0 && frames < cycle.frames())
        partial_ = true;
}

void MacLiveIO::silence()
{
    playing_.close();
    outputEnd = 0;
    output.reset();
    partial_ = false;
    level = 0;
    playing_.open();
}

void MacLiveIO::retire()
{
    // Set before the rings are emptied, so that later cycles cannot fill them again.
    lost = true;
    recording_.close();
    input.reset();
    silence();
}

std::function<void()> MacLiveHAL::open(std::shared_ptr<MacLiveIO> io)
{
    std::shared_ptr watch = AudioWatch::create([io](const AudioGraph& graph) {
        if (MacLivePair::in(graph) != io->pair)
            io->lost = true;
    });
    if (!watch || io->lost || permissionStatus(Permission::microphone) != PermissionStatus::authorized)
        return {};

    const auto attach = [&](const MacLiveEndpoint& endpoint, AudioDirection direction) -> std::shared_ptr<AudioStream> {
        const AudioStream::Options options{.name = "Sollerin live voice",
                                           .device = endpoint.device,
                                           .direction = direction,
                                           .rate = endpoint.rate,
                                           .channels = endpoint.channels,
                                           .remix = true,
                                           .ended = [io] { io->lost = true; }};
        return AudioStream::open(options,
                                 [io, direction](const AudioCycle& cycle) { io->process(cycle, direction, uptime()); });
    };
    // The output comes first, so the microphone is not opened without it. If the input then fails,
    // the local pointers let go of the output and the watch.
    auto output = attach(io->pair.output, AudioDirection::output);
    auto input = output ? attach(io->pair.input, AudioDirection::input) : nullptr;
    if (!input)
        return {};

    return [io, parts = std::vector<std::shared_ptr<void>>{input, output, watch}]() mutable {
        // Retiring comes before letting go of the streams, so cycles that still arrive meanwhile
        // find `lost` set and do nothing.
        io->retire();
        parts.clear();
    };
}

} // namespace sollerin
