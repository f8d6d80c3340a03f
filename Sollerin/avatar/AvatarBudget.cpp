/*
 * Turns the cost of single frames into a tier. `observe` sums frames into a batch and judges it
 * once it spans a second and holds three samples, then calls `reduce` or lets `climbWhenStable`
 * add a tier. `limit` and `protectAudio` push down from outside. Each way down ends in
 * `constrain`, which discards the running batch, so costs of the old tier never count against the
 * new one.
 */
#include "Sollerin/avatar/AvatarBudget.h"

#include <cmath>
#include <utility>

namespace sollerin {
namespace {

using Tier = AvatarBudget::Tier;

struct Format {
    int hz;
    int height;
};
// Indexed by the tier's underlying value, so the entries must keep the order and number of the
// `Tier` values.
constexpr Format formats[] = {{6, 360}, {10, 360}, {15, 540}, {30, 540}, {30, 720}, {60, 720}, {30, 1080}, {60, 1080}};

constexpr double lateLoad = 0.85;

} // namespace

int hz(Tier tier)
{
    return formats[std::to_underlying(tier)].hz;
}

int height(Tier tier)
{
    return formats[std::to_underlying(tier)].height;
}

int cameraHz(Tier tier)
{
    return std::min(hz(tier), 30);
}

int cameraHeight(Tier tier)
{
    return std::min(height(tier), 720);
}

QString label(Tier tier)
{
    return QString("%1p · %2 fps").arg(height(tier)).arg(hz(tier));
}

bool AvatarBudget::Frame::usable(double now) const
{
    return std::isfinite(now) && std::isfinite(seconds) && seconds >= 0;
}

AvatarBudget::AvatarBudget(Tier tier, bool constrained)
    : tier_(tier)
    , constrained_(constrained)
{
}

// A constrained budget keeps its lowered tier, so a new target cannot undo a reduction.
void AvatarBudget::changeTarget(Tier tier)
{
    if (!constrained_)
        tier_ = tier;
    batch_ = {};
}

Tier AvatarBudget::limit(Tier ceiling, bool emergency)
{
    if (emergency && ceiling < tier_)
        constrain(ceiling);
    return std::min(ceiling, tier_);
}

void AvatarBudget::protectAudio(double now, Tier ceiling)
{
    if (!std::isfinite(now))
        return;
    batch_.stableSince.reset();
    if (now - lastWarning_ >= 1) {
        lastWarning_ = now;
        reduce(std::min(ceiling, tier_));
    }
}

void AvatarBudget::observe(double now, const Frame& frame, Tier ceiling, Tier preferredMinimum)
{
    if (!frame.usable(now))
        return;
    if (batch_.last && (now < *batch_.last || now - *batch_.last > maxFrameGapSeconds))
        batch_ = {};

    const Tier active = std::min(ceiling, tier_);
    // The load is the share of the frame interval used. At `ultra`, 0.012 s gives 0.72 at 60 Hz,
    // which is busy, but 0.36 for a camera frame, held to 30 Hz.
    const double load = frame.seconds * (frame.camera ? cameraHz(active) : hz(active));
    batch_.last = now;
    batch_.start = batch_.start.value_or(now);
    ++batch_.samples;
    batch_.late += frame.missed || load > lateLoad;
    batch_.busy += frame.missed || load > comfortableLoad;
    if (now - *batch_.start < 1 || batch_.samples < 3)
        return;

    // One late frame never lowers the tier. Two do in a batch of 20, but not in one of 21.
    if (batch_.late >= 2 && batch_.late * 10 >= batch_.samples)
        reduce(active);
    else if (batch_.busy * 10 > batch_.samples || batch_.late > 0 || tier_ >= ceiling)
        batch_.stableSince.reset();
    else
        climbWhenStable(now, active < preferredMinimum ? 12 : 30);
    batch_ = {.start = now, .last = batch_.last, .stableSince = batch_.stableSince};
}

void AvatarBudget::climbWhenStable(double now, double quietSeconds)
{
    batch_.stableSince = batch_.stableSince.value_or(now);
    if (now - *batch_.stableSince < quietSeconds || now - lastWarning_ < audioProtectionSeconds)
        return;
    // Stays within the enum, because `observe` gets here only while `tier_` is below the ceiling.
    tier_ = Tier(std::to_underlying(tier_) + 1);
    constrained_ = constrained_ && tier_ != Tier::ultra;
    batch_.stableSince.reset();
}

void AvatarBudget::reduce(Tier from)
{
    // `smooth` costs nearly as much as `detailed`, so it would bring no relief.
    constrain(from == Tier::detailed ? Tier::standard : Tier(std::max(std::to_underlying(from) - 1, 0)));
}

void AvatarBudget::constrain(Tier tier)
{
    tier_ = tier;
    constrained_ = true;
    batch_ = {};
}

} // namespace sollerin
