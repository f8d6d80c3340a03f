#pragma once

#include "Sollerin/voices/LocalHost.h"
#include "platform/core/Defaults.h"
#include "platform/system/SystemConditions.h"

namespace sollerin {

enum class VoiceEngine { automatic, qwen, kokoro, system };

inline constexpr auto voiceEngineWords = words<VoiceEngine>({
    {VoiceEngine::automatic, "automatic"},
    {VoiceEngine::qwen, "qwen"},
    {VoiceEngine::kokoro, "kokoro"},
    {VoiceEngine::system, "system"},
});

QString titleOf(VoiceEngine engine);
// The name of the voice with which the engine speaks for the host.
QString labelOf(VoiceEngine engine, LocalHost host, const std::optional<SystemVoice>& systemVoice);

// The host's stored choice; automatic when there is none.
VoiceEngine voiceEngineChoice(LocalHost host, const Defaults& defaults = Defaults::standard());
void storeVoiceEngineChoice(VoiceEngine engine, LocalHost host, Defaults& defaults = Defaults::standard());

// The engine in effect now. Main thread, because automatic consults the render quality governor.
VoiceEngine resolved(VoiceEngine engine);
// A neural engine is installed when the user's speech runtime has its model, or when our own worker is there.
bool isInstalled(VoiceEngine engine);

struct MachineCapacity {
    std::uint64_t ramBytes = 0;
    std::uint64_t gpuBudgetBytes = 0;
    ThermalState thermal = ThermalState::nominal;
    // The machine is saving power or is short of it.
    bool limited = false;
    bool qwenInstalled = false;
    bool kokoroInstalled = false;
};

// What automatic means on such a machine.
VoiceEngine voiceEnginePolicy(const MachineCapacity& machine);

} // namespace sollerin
