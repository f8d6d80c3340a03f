#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace sollerin {

// Watches rendered frames in batches of about a second: drops a tier when they run late, and climbs one after a quiet
// period.
class AvatarBudget {
public:
    // From cheapest to dearest.
    enum class Tier { minimum, light, economy, compact, standard, smooth, detailed, ultra };
    static constexpr std::array allTiers = {Tier::minimum,  Tier::light,  Tier::economy,  Tier::compact,
                                            Tier::standard, Tier::smooth, Tier::detailed, Tier::ultra};

    // One rendered frame. A missed one was not delivered in time.
    struct Frame {
        double seconds = 0;
        bool missed = false;
        bool camera = false;

        bool usable(double now) const;
    };

    explicit AvatarBudget(Tier tier = Tier::detailed, bool constrained = false);

    Tier tier() const { return tier_; }
    bool constrained() const { return constrained_; }

    void changeTarget(Tier tier);
    // The tier to use now. Only an emergency lowers the budget's own tier.
    Tier limit(Tier ceiling, bool emergency);
    void protectAudio(double now, Tier ceiling);
    void observe(double now, const Frame& frame, Tier ceiling, Tier preferredMinimum);

private:
    struct Batch {
        std::optional<double> start;
        std::optional<double> last;
        std::optional<double> stableSince;
        std::int64_t samples = 0;
        std::int64_t late = 0;
        std::int64_t busy = 0;
    };

    void reduce(Tier from);
    void constrain(Tier tier);
    void climbWhenStable(double now, double quietSeconds);

    Tier tier_;
    bool constrained_;
    Batch batch_;
    double lastWarning_ = -std::numeric_limits<double>::infinity();
};

// A longer silence between two frames ends a run of measurements.
inline constexpr double maxFrameGapSeconds = 1.5;
// How long the budget stays down after speech was at risk.
inline constexpr double audioProtectionSeconds = 30;
// The share of a frame interval that a frame may take without counting as busy.
inline constexpr double comfortableLoad = 0.55;

int hz(AvatarBudget::Tier tier);
int height(AvatarBudget::Tier tier);
int cameraHz(AvatarBudget::Tier tier);
int cameraHeight(AvatarBudget::Tier tier);
QString label(AvatarBudget::Tier tier);

} // namespace sollerin
