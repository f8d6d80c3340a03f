#pragma once

#include "platform/audio/AudioStream.h"
#include "platform/audio/SampleRing.h"

#include <QStringList>

namespace sollerin {

std::vector<std::int16_t> tone(double hertz, double seconds, int rate, double amplitude = 0.5);

// How many seconds of a mono recording hold that tone. A block lost on a busy machine only shortens the answer.
double secondsOfTone(std::span<const float> samples, double hertz, int rate);

// The device with that UID, once the test desktop has it with its channels; 0 if it never comes.
AudioDeviceId awaitDevice(const QString& uid);

// Runs a program of the test desktop ("desktop-say", "pw-cli") to its end, while the main run loop keeps turning.
bool runOnDesktop(const QString& program, const QStringList& arguments);

// Waits until no program of the test desktop has a stream on an input device, so no microphone is open.
[[nodiscard]] bool microphonesClosed();

// The product rightly gives up on sound that a stall of the machine has broken, so a scenario that needs unbroken sound
// gets several tries. A real fault fails them all.
[[nodiscard]] bool onceUndisturbed(const std::function<bool()>& scenario, int tries = 6);

// Records up to two minutes of a device, or of what is played to a speaker, in mono.
class Recorder {
public:
    // Returns once sound is arriving.
    explicit Recorder(const QString& uid, int rate = 48'000);

    // Everything so far.
    const std::vector<float>& samples();
    double secondsOfTone(double hertz) { return sollerin::secondsOfTone(samples(), hertz, rate_); }
    bool ended() const { return !stream_ || stream_->ended(); }

private:
    int rate_;
    SampleRing ring_;
    std::vector<float> samples_;
    std::unique_ptr<AudioStream> stream_;
};

} // namespace sollerin
