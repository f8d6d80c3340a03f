/*
 * Makes and measures test tones, records devices, and waits for states of the desktop's sound. A
 * Recorder's stream callback fills a ring, samples() moves that into a growing vector, and
 * secondsOfTone measures the result. The waits poll through waitUntil, so they keep the main loop
 * turning and must be called on its thread.
 */
#include "tests/support/sound/Sound.h"

#include "platform/audio/AudioServer.h"
#include "platform/core/ChildProcess.h"
#include "tests/support/main/Testing.h"

#include <QStandardPaths>

#include <complex>
#include <iostream>
#include <numbers>

namespace sollerin {

std::vector<std::int16_t> tone(double hertz, double seconds, int rate, double amplitude)
{
    // Half a second at 48,000 Hz is 24,000 samples. With an amplitude of 0.5 they peak at 16,383;
    // an amplitude above 1 would not fit 16 bits.
    std::vector<std::int16_t> samples(std::size_t(seconds * rate));
    for (std::size_t index = 0; index < samples.size(); ++index)
        samples[index] =
            std::int16_t(32'767 * amplitude * std::sin(2 * std::numbers::pi * hertz * double(index) / rate));
    return samples;
}

double secondsOfTone(std::span<const float> samples, double hertz, int rate)
{
    // Windows of 10 ms, 480 samples at 48 kHz, are judged one by one, and each match adds a
    // hundredth of a second. A shorter remainder at the end is ignored.
    const std::size_t window = std::size_t(rate) / 100;
    int matches = 0;
    for (; samples.size() >= window; samples = samples.subspan(window)) {
        std::complex<double> correlation;
        double energy = 0;
        for (std::size_t index = 0; index < window; ++index) {
            correlation +=
                double(samples[index]) * std::polar(1.0, 2 * std::numbers::pi * hertz * double(index) / rate);
            energy += samples[index] * samples[index];
        }
        // The first test drops near silence; the second asks that the tone hold over 80% of the
        // window's energy, whatever its phase. A pure 1,000 Hz tone of amplitude 0.5 over 480
        // samples has energy 60 and a correlation of magnitude 120, and 2 * 14,400 / 480 is 60
        // again, well above 48.
        matches += energy / double(window) > 1e-3 && 2 * std::norm(correlation) / double(window) > 0.8 * energy;
    }
    return matches / 100.0;
}

AudioDeviceId awaitDevice(const QString& uid)
{
    AudioDeviceId id = 0;
    EXPECT_TRUE(waitUntil([&] {
        const auto graph = audioGraph();
        const AudioDevice* device = graph->deviceWithUid(uid);
        // Zero means "not yet", so a device that is listed without channels is waited for like a
        // missing one.
        id = device && device->inputChannels + device->outputChannels > 0 ? device->id : 0;
        return id != 0;
    })) << uid.toStdString();
    return id;
}

bool runOnDesktop(const QString& program, const QStringList& arguments)
{
    Command command{.executable = QStandardPaths::findExecutable(program),
                    .arguments = arguments,
                    .environment = {{"PATH", qEnvironmentVariable("PATH")}},
                    .errors = Command::Stream::inherited};
    const auto child = ChildProcess::launch(command.grantDesktop());
    // Polling isRunning lets the main loop turn meanwhile; wait(0s) then only fetches the exit
    // status. A failed launch, a timeout and a nonzero status all give false.
    return child && waitUntil([&] { return !child->isRunning(); }) && child->wait(0s) == 0;
}

bool microphonesClosed()
{
    return waitUntil([] {
        return std::ranges::all_of(audioGraph()->processes,
                                   [](const AudioProcess& process) { return process.inputDevices.empty(); });
    });
}

bool onceUndisturbed(const std::function<bool()>& scenario, int tries)
{
    for (int attempt = 1; attempt <= tries; ++attempt) {
        // GoogleTest failures recorded during a lost try are not taken back, so a scenario should
        // report through its result and not through EXPECT.
        if (scenario())
            return true;
        std::cerr << "try " << attempt << " of " << tries << " did not hold\n";
    }
    return false;
}

// The callback writes to ring_ as soon as the stream opens, so ring_ must stay declared before
// stream_. That order also destroys the stream first.
Recorder::Recorder(const QString& uid, int rate)
    : rate_(rate)
    , ring_(std::size_t(rate) * 120)
    , stream_(AudioStream::open(
          {.name = "Recorder", .device = awaitDevice(uid), .rate = rate, .channels = 1, .remix = true},
          [this](const AudioCycle& cycle) { ring_.write(cycle.samples); }))
{
    EXPECT_TRUE(stream_ && waitUntil([this] { return ring_.size() > 0; }));
}

const std::vector<float>& Recorder::samples()
{
    const std::size_t known = samples_.size();
    // Only new samples are read, behind the known ones. Growing may move the vector's storage, so
    // spans and iterators from an earlier call must not be kept.
    samples_.resize(known + ring_.size());
    ring_.read(std::span(samples_).subspan(known));
    return samples_;
}

} // namespace sollerin
