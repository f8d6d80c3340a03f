#pragma once

#include "Sollerin/avatar/GPUHeadroom.h"
#include "Sollerin/avatar/GPUSettings.h"
#include "Sollerin/avatar/PreviewFrameTrend.h"
#include "platform/core/Words.h"
#include "platform/system/SystemConditions.h"

namespace sollerin {

class Defaults;

// Decides at which tier the avatar is drawn: the lower of what the machine and the user allow and what recent frames
// have earned. Main thread.
class AvatarQuality {
public:
    using Tier = AvatarBudget::Tier;
    enum class Mode { automatic, battery, quality };
    enum class Reason {
        automatic,
        quality,
        manual,
        hardware,
        thermal,
        warming,
        memory,
        lowPower,
        battery,
        audio,
        load,
        probing
    };

    static constexpr auto modeWords =
        words<Mode>({{Mode::automatic, "automatic"}, {Mode::battery, "battery"}, {Mode::quality, "quality"}});
    static constexpr auto reasonWords = words<Reason>({{Reason::automatic, "automatic"},
                                                       {Reason::quality, "quality"},
                                                       {Reason::manual, "manual"},
                                                       {Reason::hardware, "hardware"},
                                                       {Reason::thermal, "thermal"},
                                                       {Reason::warming, "warming"},
                                                       {Reason::memory, "memory"},
                                                       {Reason::lowPower, "low_power"},
                                                       {Reason::battery, "battery"},
                                                       {Reason::audio, "audio"},
                                                       {Reason::load, "load"},
                                                       {Reason::probing, "probing"}});

    struct Decision {
        Tier tier;
        Tier ceiling;
        Reason reason;
    };
    struct Machine {
        Tier hardware = Tier::ultra;
        SystemConditions conditions;
        // The share of the GPU's memory in use.
        std::optional<double> allocation;
    };
    struct Limit {
        Tier tier;
        Reason reason;
        // Pushes the budget down as well, so that it has to climb back afterwards.
        bool urgent = false;

        bool operator==(const Limit&) const = default;
    };

    static AvatarQuality& shared();
    // With a hardware tier given, the GPU is never asked.
    explicit AvatarQuality(Defaults& defaults, std::optional<Tier> hardware = {});

    static QString title(Mode mode);
    static QString reasonTitle(Reason reason);
    static Tier hardwareLimit(std::uint64_t workingSetBytes);
    static Limit limit(const GPUSettings& settings, Mode mode, const Machine& machine);

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    const GPUSettings& settings() const { return settings_; }
    bool configure(const Json& request);

    // These two apply an urgent limit to the budget.
    Tier tier() { return decision().tier; }
    Decision decision();
    GPUHeadroom::Bands bands() const;
    std::vector<int> trend() const;

    void sample(const AvatarBudget::Frame& frame);
    void protectAudio();

private:
    Machine machine() const;
    void loadSettings();
    void resetTarget();
    QString settingsKey() const;

    Defaults& defaults_;
    const bool measuresGpu_;
    const Tier hardware_;
    Mode mode_;
    GPUSettings settings_;
    AvatarBudget budget_;
    GPUHeadroom headroom_;
    PreviewFrameTrend previewCosts_;
    double lastAudioWarning_ = -std::numeric_limits<double>::infinity();
    SystemWatch pressure_;
};

// How fast a stage should draw, and whether it should keep still.
struct PowerHint {
    int fps = 30;
    bool reduce = false;

    static PowerHint current();
};

} // namespace sollerin
