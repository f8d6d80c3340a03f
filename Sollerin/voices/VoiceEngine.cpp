/*
 * Finds the engine that speaks for a host and the names shown for it. An explicit choice is
 * returned as it stands, installed or not. For automatic, resolved gathers memory, heat, power and
 * installed engines and passes them to voiceEnginePolicy, which depends on its argument alone.
 * labelOf resolves first and so names the voice in effect at that moment; it is bound to the same
 * thread as resolved.
 */
#include "Sollerin/voices/VoiceEngine.h"

#include "Sollerin/avatar/AvatarQuality.h"
#include "Sollerin/voices/SpeechRuntime.h"
#include "platform/gpu/Gpu.h"

namespace sollerin {
namespace {

constexpr std::uint64_t gibibyte = 1ULL << 30;

QString choiceKey(LocalHost host)
{
    return "speech.engine." + localHostWords.word(host);
}

bool renderingIsLimited()
{
    auto& quality = AvatarQuality::shared();
    return quality.mode() == AvatarQuality::Mode::battery || quality.tier() < AvatarBudget::Tier::standard;
}

} // namespace

QString titleOf(VoiceEngine engine)
{
    constexpr auto titles = words<VoiceEngine>({
        {VoiceEngine::automatic, "Automatic · match this Mac"},
        {VoiceEngine::qwen, "Expressive · Qwen3"},
        {VoiceEngine::kokoro, "Lightweight · Kokoro"},
        {VoiceEngine::system, "Mac · installed voice"},
    });
    return titles.word(engine);
}

QString labelOf(VoiceEngine engine, LocalHost host, const std::optional<SystemVoice>& systemVoice)
{
    switch (resolved(engine)) {
    case VoiceEngine::qwen:
        return host == LocalHost::divu ? "Serena" : "Ryan";
    case VoiceEngine::kokoro:
        return host == LocalHost::divu ? "Heart" : "Michael";
    default:
        return systemVoice ? systemVoice->name : "Unavailable";
    }
}

VoiceEngine voiceEngineChoice(LocalHost host, const Defaults& defaults)
{
    // A stored word that names no engine also counts as automatic.
    return voiceEngineWords.parse(defaults.text(choiceKey(host))).value_or(VoiceEngine::automatic);
}

void storeVoiceEngineChoice(VoiceEngine engine, LocalHost host, Defaults& defaults)
{
    defaults.set(choiceKey(host), voiceEngineWords.word(engine));
}

VoiceEngine resolved(VoiceEngine engine)
{
    if (engine != VoiceEngine::automatic)
        return engine;
    // Read once per process; without a GPU it is 0, which leads the policy to the system voice.
    // The other conditions are read at each call, so the answer can change between two calls.
    static const std::uint64_t gpuBudget = Gpu::shared() ? Gpu::shared()->workingSetBytes() : 0;
    const auto conditions = SystemConditions::current();
    return voiceEnginePolicy({.ramBytes = SystemConditions::physicalMemoryBytes(),
                              .gpuBudgetBytes = gpuBudget,
                              .thermal = conditions.thermalState,
                              .limited = conditions.lowPower || renderingIsLimited(),
                              .qwenInstalled = isInstalled(VoiceEngine::qwen),
                              .kokoroInstalled = isInstalled(VoiceEngine::kokoro)});
}

bool isInstalled(VoiceEngine engine)
{
    return isOneOf(engine, VoiceEngine::automatic, VoiceEngine::system) || SpeechRuntime::current().speaks(engine);
}

VoiceEngine voiceEnginePolicy(const MachineCapacity& machine)
{
    // Comes first because it rules out both neural engines, even installed ones.
    if (machine.thermal == ThermalState::critical || machine.gpuBudgetBytes < 2 * gibibyte)
        return VoiceEngine::system;
    // With 16 GiB for the GPU and 32 GiB of memory a cool, unlimited machine is roomy; with 16 GiB
    // of memory it is not and falls to kokoro if that is installed. Limited power alone does not
    // rule out kokoro.
    const bool roomy = machine.gpuBudgetBytes >= 10 * gibibyte && machine.ramBytes >= 24 * gibibyte &&
                       machine.thermal != ThermalState::serious && !machine.limited;
    if (machine.qwenInstalled && roomy)
        return VoiceEngine::qwen;
    return machine.kokoroInstalled ? VoiceEngine::kokoro : VoiceEngine::system;
}

} // namespace sollerin
