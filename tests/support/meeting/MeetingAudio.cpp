/*
 * Keeps one input and one output stream running, with a ring between each stream's callback and
 * the caller. The microphone callback fills heard_, which takeHeard empties; say fills toSay_,
 * which the speaker callback empties. Selecting a device replaces only that direction's stream, so
 * sound already in the rings outlives the change.
 */
#include "tests/support/meeting/MeetingAudio.h"

#include "platform/audio/AudioServer.h"
#include "platform/audio/Resampler.h"

namespace sollerin {
namespace {

AudioStream::Options stereo(const QString& uid, AudioDirection direction)
{
    if (const auto server = AudioServer::shared())
        server->settle();
    const auto graph = audioGraph();
    const AudioDevice* device = graph->deviceWithUid(uid);
    // The callbacks below work on interleaved pairs of samples, so a device with a single channel
    // has to be remixed.
    const bool mono = device && device->channels(direction) == 1;
    return {.name = "Meeting", .device = device ? device->id : 0, .direction = direction, .remix = mono};
}

} // namespace

bool MeetingAudio::selectMicrophone(const QString& uid)
{
    // The old stream goes before the new one opens, so two callbacks never write to the ring at
    // once, and a failed open leaves the direction closed.
    microphone_.reset();
    microphone_ = AudioStream::open(stereo(uid, AudioDirection::input), [this](const AudioCycle& cycle) {
        heard_.write(cycle.frames(),
                     [&](std::size_t frame) { return (cycle.samples[2 * frame] + cycle.samples[2 * frame + 1]) / 2; });
    });
    return microphone_ != nullptr;
}

bool MeetingAudio::selectSpeaker(const QString& uid)
{
    speaker_.reset();
    // The ring puts its mono samples at the front of the buffer, where each is then doubled: a, b
    // becomes a, a, b, b.
    speaker_ = AudioStream::open(stereo(uid, AudioDirection::output), [this](const AudioCycle& cycle) {
        // Spread from the back, so that no sample is overwritten before it has been copied.
        for (std::size_t frame = toSay_.read(cycle.samples.first(cycle.frames())); frame-- > 0;)
            cycle.samples[2 * frame] = cycle.samples[2 * frame + 1] = cycle.samples[frame];
    });
    return speaker_ != nullptr;
}

bool MeetingAudio::say(const Wav& speech)
{
    const auto samples = resample(floatsFromPcm(speech.samples), speech.rate, rate);
    return speech.channels == 1 && samples && toSay_.write(*samples);
}

Wav MeetingAudio::takeHeard()
{
    // The size is fixed first; samples that arrive after this stay in the ring for the next call.
    std::vector<float> samples(heard_.size());
    heard_.read(samples);
    return {rate, 1, pcmFromFloats(samples)};
}

} // namespace sollerin
