/*
 * Combines three influences on the tier: the user's settings for the current mode, the state of
 * the machine, and the budget fed by rendered frames. `limit` turns the first two into a ceiling,
 * and `decision` passes that to the budget and explains the outcome. `sample` and `protectAudio`
 * feed measurements back, so later decisions change. Because an urgent ceiling lowers the budget
 * itself, merely asking for the tier can have a lasting effect.
 */
#include "Sollerin/avatar/AvatarQuality.h"

#include "platform/core/Clock.h"
#include "platform/core/Defaults.h"
#include "platform/gpu/Gpu.h"

namespace sollerin {
namespace {

constexpr auto modeKey = "avatar.quality.v1";

std::uint64_t gpuWorkingSetBytes()
{
    // Without a GPU this gives 0, which `hardwareLimit` maps to the lowest tier.
    return Gpu::shared() ? Gpu::shared()->workingSetBytes() : 0;
}

} // namespace

AvatarQuality& AvatarQuality::shared()
{
    // Never destroyed: its watch on the system must not outlive the application object.
    static auto* const quality = new AvatarQuality(Defaults::standard());
    return *quality;
}

// `pressure_` is the last member, so its callback finds the others built, and it is destroyed
// before them. The callback discards the decision: it is called for its effect on the budget, so
// an urgent limit takes hold even when no frame is being drawn.
AvatarQuality::AvatarQuality(Defaults& defaults, std::optional<Tier> hardware)
    : defaults_(defaults)
    , measuresGpu_(!hardware)
    , hardware_(hardware ? *hardware : hardwareLimit(gpuWorkingSetBytes()))
    , mode_(modeWords.parse(defaults.text(modeKey)).value_or(Mode::automatic))
    , pressure_({.conditionsChanged = [this](const SystemConditions&) { decision(); }})
{
    loadSettings();
}

QString AvatarQuality::title(Mode mode)
{
    static constexpr auto titles = words<Mode>({{Mode::automatic, "Automatic"},
                                                {Mode::battery, "Save Battery"},
                                                {Mode::quality, "Highest Sustainable Quality"}});
    return titles.word(mode);
}

QString AvatarQuality::reasonTitle(Reason reason)
{
    static constexpr auto titles = words<Reason>({
        {Reason::automatic, "Automatic"},
        {Reason::quality, "Quality target"},
        {Reason::manual, "Manual target"},
        {Reason::hardware, "GPU memory limit"},
        {Reason::thermal, "Thermal limit"},
        {Reason::warming, "Mac warming up"},
        {Reason::memory, "Memory pressure"},
        {Reason::lowPower, "Low Power Mode"},
        {Reason::battery, "Save Battery"},
        {Reason::audio, "Protecting speech"},
        {Reason::load, "Reduced for load"},
        {Reason::probing, "Testing headroom"},
    });
    return titles.word(reason);
}

AvatarQuality::Tier AvatarQuality::hardwareLimit(std::uint64_t workingSetBytes)
{
    // Whole mebibytes, rounded down: 1.5 GiB gives 1536 and so `detailed`, while `ultra` starts at
    // 2048.
    const auto mebibytes = workingSetBytes >> 20;
    if (workingSetBytes == 0)
        return Tier::minimum;
    if (mebibytes < 512)
        return Tier::compact;
    if (mebibytes < 1024)
        return Tier::standard;
    return mebibytes < 2048 ? Tier::detailed : Tier::ultra;
}

AvatarQuality::Limit AvatarQuality::limit(const GPUSettings& settings, Mode mode, const Machine& machine)
{
    struct Rule {
        bool applies;
        Limit limit;
    };
    const auto& conditions = machine.conditions;
    const double allocation = machine.allocation.value_or(0);
    // In order: the last rule that lowers the tier gives the reason and the urgency.
    const Rule rules[] = {
        {true, {machine.hardware, Reason::hardware, true}},
        {conditions.thermalState == ThermalState::critical, {Tier::minimum, Reason::thermal, true}},
        {conditions.memoryPressure == MemoryPressure::critical, {Tier::light, Reason::memory, true}},
        {conditions.thermalState == ThermalState::serious, {Tier::economy, Reason::thermal, true}},
        {allocation >= 0.95, {Tier::economy, Reason::memory, true}},
        {allocation >= 0.8, {Tier::standard, Reason::memory, true}},
        {conditions.lowPower, {Tier::economy, Reason::lowPower, false}},
        {mode == Mode::battery, {Tier::economy, Reason::battery, false}},
        {conditions.memoryPressure == MemoryPressure::warning, {Tier::compact, Reason::memory, true}},
        {conditions.thermalState == ThermalState::fair, {Tier::standard, Reason::warming, false}},
    };

    const Reason unlimited = mode == Mode::quality ? Reason::quality : Reason::automatic;
    // Starts from what the user asked for, so that reason stays when no rule goes lower.
    Limit result{settings.requested(), settings.automatic ? unlimited : Reason::manual};
    for (const auto& rule : rules) {
        // The comparison is strict, so a tie keeps the earlier reason. With `standard` requested,
        // Low Power Mode lowers it to `economy`, and the battery mode, also `economy`, then
        // changes nothing: the reason stays `lowPower`.
        if (rule.applies && rule.limit.tier < result.tier)
            result = rule.limit;
    }
    return result;
}

// The mode must change before the settings load, since `settingsKey` is built from it and each
// mode keeps its own settings.
void AvatarQuality::setMode(Mode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    defaults_.set(modeKey, modeWords.word(mode));
    loadSettings();
}

// False means that the request was refused. An accepted request that changes nothing still gives
// true, but neither resets the budget's target nor writes to the defaults.
bool AvatarQuality::configure(const Json& request)
{
    const auto changed = settings_.applying(request);
    if (changed && *changed != settings_) {
        settings_ = *changed;
        resetTarget();
        defaults_.set(settingsKey(), settings_.fields());
    }
    return changed.has_value();
}

AvatarQuality::Decision AvatarQuality::decision()
{
    const auto ceiling = limit(settings_, mode_, machine());
    const Tier tier = budget_.limit(ceiling.tier, ceiling.urgent);
    // Past this point the budget is what holds the tier below the ceiling, so the reason comes
    // from the budget: a recent speech warning first, then a constraint, and otherwise a climb
    // still under way.
    if (tier == ceiling.tier)
        return {tier, ceiling.tier, ceiling.reason};
    if (uptime() - lastAudioWarning_ < audioProtectionSeconds)
        return {tier, ceiling.tier, Reason::audio};
    return {tier, ceiling.tier, budget_.constrained() ? Reason::load : Reason::probing};
}

GPUHeadroom::Bands AvatarQuality::bands() const
{
    const auto now = machine();
    // Asks with a maximum of `ultra` in place of the user's settings, so the bands show what the
    // machine and mode would permit. The budget's tier caps this only when constrained; otherwise
    // it may simply not have climbed yet.
    const Tier possible = limit({.maximum = Tier::ultra}, mode_, now).tier;
    return headroom_.bands(uptime(), budget_.constrained() ? std::min(possible, budget_.tier()) : possible,
                           now.allocation);
}

std::vector<int> AvatarQuality::trend() const
{
    return previewCosts_.values(uptime());
}

// The decision comes first, so the frame is booked under the tier in force now. Camera frames stay
// out of the headroom and the trend but still count for the budget. Below the user's minimum, the
// budget climbs after 12 quiet seconds instead of 30.
void AvatarQuality::sample(const AvatarBudget::Frame& frame)
{
    const auto current = decision();
    const double now = uptime();
    if (!frame.camera) {
        headroom_.record(current.tier, frame, now);
        previewCosts_.record(current.tier, frame, now);
    }
    budget_.observe(now, frame, current.ceiling, settings_.minimum);
}

void AvatarQuality::protectAudio()
{
    // Renewed on each call, though the budget drops at most one step a second. `decision` can
    // therefore name audio as the reason until 30 seconds after the latest warning.
    lastAudioWarning_ = uptime();
    budget_.protectAudio(lastAudioWarning_, limit(settings_, mode_, machine()).tier);
}

AvatarQuality::Machine AvatarQuality::machine() const
{
    Machine machine{hardware_, SystemConditions::current()};
    if (const auto* gpu = measuresGpu_ ? Gpu::shared() : nullptr)
        machine.allocation = double(gpu->allocatedBytes()) / gpu->workingSetBytes();
    return machine;
}

void AvatarQuality::loadSettings()
{
    const auto stored = defaults_.dictionary(settingsKey());
    // A stored dictionary counts only with exactly four entries that `applying` accepts. Otherwise
    // the mode's usual tier serves as both maximum and target, and that fallback is not written to
    // the defaults.
    const auto accepted = stored && stored->size() == 4 ? GPUSettings().applying(*stored) : std::nullopt;
    const Tier usual = mode_ == Mode::quality ? Tier::detailed : Tier::standard;
    settings_ = accepted.value_or(GPUSettings{.maximum = usual, .target = usual});
    resetTarget();
}

void AvatarQuality::resetTarget()
{
    // The top tier has to be earned by climbing.
    budget_.changeTarget(std::min(settings_.requested(), Tier::detailed));
}

QString AvatarQuality::settingsKey() const
{
    return "avatar.gpu.v1." + modeWords.word(mode_);
}

PowerHint PowerHint::current()
{
    const auto conditions = SystemConditions::current();
    // Reading the tier goes through `decision`, so even this query can lower the budget under an
    // urgent limit.
    return {hz(AvatarQuality::shared().tier()),
            conditions.reduceMotion || conditions.thermalState == ThermalState::critical};
}

} // namespace sollerin
