#pragma once

#include "Sollerin/audio/DeviceBus.h"
#include "platform/core/FileDescriptor.h"

#include <memory>

namespace sollerin {

// The device bus over Sollerin's own audio driver, a per-user process that is reached on a private socket. It has no
// lock of its own: its DeviceAudio serialises the calls.
class SystemDeviceBus final : public DeviceBus {
public:
    // The driver program inside the application's bundle.
    static QString driverPath();
    // The driver is there and has a sound server to publish its devices on. This starts nothing.
    static bool installed();
    // Starts the driver unless it is running. Null when it cannot be had or lacks a property that we need.
    static std::shared_ptr<SystemDeviceBus> create();

    bool set(std::string_view selector, const QByteArray& data) override;
    std::optional<QByteArray> read(std::string_view selector) override;
    std::optional<AudioDeviceId> endpoint(std::string_view name) override;
    bool running(AudioDeviceId device) override;

private:
    SystemDeviceBus(FileDescriptor socket, pid_t driverProcess);
    std::optional<QByteArray> ask(char verb, std::string_view selector, const QByteArray& data = {});

    FileDescriptor socket_;
    const pid_t driverProcess_;
};

} // namespace sollerin
