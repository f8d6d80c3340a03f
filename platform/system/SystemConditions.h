#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace sollerin {

enum class ThermalState { nominal, fair, serious, critical };
enum class MemoryPressure { normal, warning, critical };

// How the machine is doing. Whatever has no source here is nominal.
struct SystemConditions {
    ThermalState thermalState = ThermalState::nominal;
    MemoryPressure memoryPressure = MemoryPressure::normal;
    bool lowPower = false;
    bool reduceMotion = false;

    bool operator==(const SystemConditions&) const = default;

    // At most a second old, cheap, and callable from any thread.
    static SystemConditions current();
    // What the kernel's files below `root` say; the desktop's preferences are not among them.
    static SystemConditions readKernel(const QString& root);
    static std::uint64_t physicalMemoryBytes();
};

class SystemListener;

// Reports on the main thread for as long as it lives. Leave out the callbacks that are not wanted.
class SystemWatch {
public:
    struct Callbacks {
        std::function<void(const SystemConditions&)> conditionsChanged;
        std::function<void()> willSleep;
        std::function<void()> didWake;
        // The user's session lost the seat, as in a switch to another user.
        std::function<void()> sessionResigned;
        // The machine is about to power off or restart.
        std::function<void()> willPowerOff;
    };

    explicit SystemWatch(Callbacks callbacks);
    ~SystemWatch();

private:
    std::unique_ptr<SystemListener> listener_;
};

} // namespace sollerin
