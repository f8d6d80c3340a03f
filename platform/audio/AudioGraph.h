#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace sollerin {

// Never 0, and never used again while the sound server runs: a device that is plugged back in is a new one.
using AudioDeviceId = std::uint32_t;

// Names a program for as long as it stays connected to the sound server. It is not a pid, and is never used again.
enum class AudioProcessId : std::uint32_t { none = 0 };

// As a program sees it: input records from a device, output plays to one.
enum class AudioDirection { input, output };

enum class AudioTransport { builtIn, usb, bluetooth, fireWire, thunderbolt, hdmi, virtualDevice, unknown };

// True for the kinds of connection that a person's own microphone or speakers can have.
bool isPhysical(AudioTransport transport);

struct AudioDevice {
    AudioDeviceId id = 0;
    QString uid;
    QString name;
    AudioTransport transport = AudioTransport::unknown;
    int rate = 0;
    bool floatSamples = true;
    // Channels that can be recorded. The monitor of a speaker does not count; a loop-back device has both kinds.
    int inputChannels = 0;
    int outputChannels = 0;
    // Programs are offered it only as a microphone.
    bool microphoneOnly = false;
    // The selected jack or built-in speaker, where the hardware has a choice.
    std::optional<std::uint32_t> source;
    // The program that publishes the device; 0 when the server itself does.
    pid_t owner = 0;
    // Some program is recording from it or playing to it.
    bool running = false;
    // Devices that are linked straight to this one, so that sound passes between them without any program.
    std::vector<AudioDeviceId> wiredTo;

    int channels(AudioDirection direction) const
    {
        return direction == AudioDirection::input ? inputChannels : outputChannels;
    }
};

// A client of the sound server, with the devices of all its running, linked streams merged for each direction.
struct AudioProcess {
    AudioProcessId id = AudioProcessId::none;
    // 0 when the server cannot say, as for a module that runs inside it.
    pid_t pid = 0;
    std::vector<AudioDeviceId> inputDevices;
    std::vector<AudioDeviceId> outputDevices;

    bool operator==(const AudioProcess&) const = default;
};

// The sound server's devices and their users at one moment.
struct AudioGraph {
    std::vector<AudioDevice> devices;
    std::vector<AudioProcess> processes;
    // 0 when there is none.
    AudioDeviceId defaultInput = 0;
    AudioDeviceId defaultOutput = 0;

    const AudioDevice* device(AudioDeviceId id) const;
    // Null unless exactly one device carries the UID.
    const AudioDevice* deviceWithUid(const QString& uid) const;
    // Null also when the default has no channels in that direction, as when a speaker's monitor is the default input.
    const AudioDevice* defaultDevice(AudioDirection direction) const;
    bool isDefault(AudioDeviceId id) const { return id == defaultInput || id == defaultOutput; }
    const AudioProcess* process(AudioProcessId id) const;
};

} // namespace sollerin
