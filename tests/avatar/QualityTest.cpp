/*
 * Exercises how the avatar preview settles on a quality tier and how the widgets report it. Frame
 * timings and audio warnings move a budget up or down one run at a time, while mode, settings and
 * machine state set a limit together with a reason. The controls change the same quality object
 * that the tests read back, and the stored settings outlive it in the defaults. The measures and
 * graphs take explicit times and values, so no test here waits for a real clock.
 */
#include "Sollerin/avatar/GPUControls.h"
#include "Sollerin/avatar/GPUTrend.h"
#include "Sollerin/avatar/PreviewCadence.h"
#include "Sollerin/avatar/RenderStats.h"
#include "Sollerin/common/Reply.h"
#include "platform/core/Defaults.h"
#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"

#include <QAccessible>

namespace sollerin {
namespace {

using Tier = AvatarBudget::Tier;
using Reason = AvatarQuality::Reason;
using Mode = AvatarQuality::Mode;

// The share of late frames decides, not their number: 2 of 20 is exactly 10% and lowers the tier,
// 2 of 21 is about 9.5% and does not. Small batches are left alone, so 1 of 5 and even 2 of 2 keep
// the tier at detailed.
TEST(AvatarBudget, DropsWhenATenthOfABatchIsLate)
{
    for (const auto& [samples, late, tier] :
         {std::tuple{20, 2, Tier::standard}, {21, 2, Tier::detailed}, {5, 1, Tier::detailed}, {2, 2, Tier::detailed}}) {
        AvatarBudget budget;
        // The samples are spread evenly from 0 to 1 inclusive, so batches of different sizes cover
        // the same span and differ only in their number of frames.
        for (int frame = 0; frame < samples; ++frame)
            budget.observe(double(frame) / (samples - 1), {.missed = frame < late}, Tier::ultra, Tier::minimum);
        EXPECT_EQ(budget.tier(), tier) << samples << " samples, " << late << " late";
    }
}

TEST(AvatarBudget, ClimbsAfterAQuietPeriodButNotSoonAfterSpeechWasAtRisk)
{
    // Takes the budget by value, so a measurement never alters the caller's copy. The clock has
    // already moved on by 0.25 when the loop sees the new tier, and 100 means that the tier never
    // changed.
    const auto secondsToClimb = [](AvatarBudget budget, Tier preferred) {
        const auto from = budget.tier();
        double now = 0;
        for (; budget.tier() == from && now < 100; now += 0.25)
            budget.observe(now, {.seconds = 0.001}, Tier::standard, preferred);
        return int(now);
    };
    // The tier the user prefers shortens the wait: light climbs after about 13 seconds when
    // standard is preferred, and after about 31 when it is not. The third budget already stands at
    // the allowed maximum, so it runs into the bound of 100.
    EXPECT_EQ(secondsToClimb(AvatarBudget(Tier::light), Tier::minimum), 31);
    EXPECT_EQ(secondsToClimb(AvatarBudget(Tier::light), Tier::standard), 13);
    EXPECT_EQ(secondsToClimb(AvatarBudget(Tier::standard), Tier::minimum), 100);

    // The warnings carry times up to 0 because the measurement that follows starts its own clock
    // there. They take the tier down to compact and cost the quick climb: 30 seconds although
    // standard is preferred, against 13 without a warning.
    AvatarBudget warned(Tier::standard);
    warned.protectAudio(-0.5, Tier::standard);
    warned.protectAudio(0, Tier::standard);
    EXPECT_EQ(warned.tier(), Tier::compact);
    EXPECT_EQ(secondsToClimb(warned, Tier::standard), 30);
}

TEST(AvatarQuality, TheLastLimitThatLowersTheTierGivesTheReason)
{
    using Limit = AvatarQuality::Limit;
    // The ultra maximum in the settings holds nothing back, so mode and machine alone set these
    // results. Fair heat gives standard for warming, and a memory warning on top lowers it to
    // compact and takes over the reason. The reason can also change while the tier stays: battery
    // mode gives economy at both allocations, but 0.96 names memory where 0.85 names battery.
    const std::tuple<Mode, AvatarQuality::Machine, Limit> cases[] = {
        {Mode::quality, {}, {Tier::ultra, Reason::quality}},
        {Mode::automatic, {AvatarQuality::hardwareLimit(768 << 20)}, {Tier::standard, Reason::hardware, true}},
        {Mode::automatic, {.conditions = {ThermalState::critical}}, {Tier::minimum, Reason::thermal, true}},
        {Mode::automatic, {.conditions = {ThermalState::fair}}, {Tier::standard, Reason::warming}},
        {Mode::automatic,
         {.conditions = {ThermalState::fair, MemoryPressure::warning}},
         {Tier::compact, Reason::memory, true}},
        {Mode::automatic, {.conditions = {.lowPower = true}, .allocation = 0.9}, {Tier::economy, Reason::lowPower}},
        {Mode::battery, {.allocation = 0.85}, {Tier::economy, Reason::battery}},
        {Mode::battery, {.allocation = 0.96}, {Tier::economy, Reason::memory, true}},
    };
    for (int index = 0; const auto& [mode, machine, limit] : cases)
        EXPECT_EQ(AvatarQuality::limit({.maximum = Tier::ultra}, mode, machine), limit) << "case " << index++;
}

// A refused request must be a whole one: a minimum of 5 is a real tier but lies above the stored
// maximum of 2, fractions and booleans are not tiers, 1 is not a boolean, and reset has to be true
// and stand alone.
TEST(AvatarQuality, KeepsSettingsForEachModeAndIgnoresBrokenOnes)
{
    Defaults defaults;
    defaults.set("avatar.gpu.v1.quality", {{"automatic", false}, {"minimum", 1}, {"maximum", 2}});
    AvatarQuality quality(defaults, Tier::ultra);
    GPUControls controls(quality);
    for (const auto* refused :
         {"{}", R"({"minimum":5})", R"({"target":8})", R"({"minimum":2.5})", R"({"minimum":true})",
          R"({"automatic":1})", R"({"reset":false})", R"({"reset":true,"minimum":1})"})
        EXPECT_EQ(controls.configure(*parseJson(refused)), refuse(Refusal::invalid)) << refused;
    // A whole number written as a double is accepted, unlike the 2.5 above.
    EXPECT_EQ(controls.configure({{"maximum", 2.0}})["target"], 2);

    quality.setMode(Mode::quality);
    EXPECT_EQ(quality.settings().maximum, Tier::detailed);
    quality.setMode(Mode::automatic);
    // A second object over the same defaults proves that the setting was stored, not merely
    // remembered, and that the visit to quality mode did not overwrite it.
    EXPECT_EQ(AvatarQuality(defaults, Tier::ultra).settings().maximum, Tier::economy);
}

TEST(GPUControls, ASliderCannotCrossTheOther)
{
    Defaults defaults;
    AvatarQuality quality(defaults, Tier::ultra);
    GPUControls controls(quality);
    ui::Window window("Room", {600, 500});
    controls.open(&window);
    // This finds the first slider in the sheet, so the name is asserted before the test relies on
    // its being the minimum.
    auto* minimum = ui::attachedSheet(&window)->findChild<QSlider*>();
    ASSERT_EQ(minimum->accessibleName(), "Preferred minimum");
    minimum->triggerAction(QSlider::SliderToMaximum);
    // Pushing the slider to its end leaves the minimum at standard, not at ultra, and the spoken
    // description follows the tier that was kept.
    EXPECT_EQ(quality.settings().minimum, Tier::standard);
    EXPECT_THAT(minimum->accessibleDescription().toStdString(), testing::StartsWith("5   720p · 30 fps · "));
}

TEST(PreviewMeasures, ReportOnlyWhatIsFresh)
{
    // Values are shares of the 33.3 ms interval at 30 fps. The frames of 10 and 5 ms fall into one
    // slot, which shows the slower one as 30; the slot without frames is -1, and the missed frame
    // counts as 100 though it took only 10 ms. By 12.7 the last frame is 1.6 seconds old and
    // nothing is reported.
    PreviewFrameTrend trend;
    GPUHeadroom headroom;
    for (const auto& [now, frame] :
         {std::pair<double, AvatarBudget::Frame>{10, {0.01}}, {10.2, {0.005}}, {11.1, {0.01, true}}})
        trend.record(Tier::standard, frame, now);
    EXPECT_EQ(trend.values(11.2), (std::vector{30, -1, 100}));
    EXPECT_TRUE(trend.values(12.7).empty());

    PreviewCadence cadence;
    // Twenty frames 0.05 seconds apart end at 1, which gives 20 fps. At 1.8 that last frame is too
    // old to support a rate, so there is none instead of a falling one.
    for (int frame = 1; frame <= 20; ++frame) {
        cadence.record(frame * 0.05, frame * 0.05, 0);
        headroom.record(Tier::standard, {0.01}, frame * 0.05);
    }
    EXPECT_NEAR(cadence.fps(1).value(), 20, 1e-6);
    EXPECT_FALSE(cadence.fps(1.8));
    EXPECT_EQ(headroom.bands(1, Tier::detailed, 0.1), (GPUHeadroom::Bands{4, 7, true, true}));
    // Only the last argument differs from the call before; at 0.8 no tier is comfortable any more,
    // which is written as -1.
    EXPECT_EQ(headroom.bands(1, Tier::detailed, 0.8).comfortableThrough, -1);
    EXPECT_FALSE(headroom.bands(3, Tier::detailed, 0.1).timingAvailable);
}

TEST(RenderGraphs, DescribeWhatTheyShow)
{
    GPUTrend graph;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&graph)->role(), QAccessible::Graphic);
    // The newest value is 250, yet the text stops at 100% of the interval.
    graph.refresh({40, 100, 250}, false, "720p · 30 fps", "Automatic");
    EXPECT_THAT(graph.toolTip().toStdString(),
                testing::StartsWith("Frame deadline reached · 100% of the target frame interval. "));

    RenderStats stats;
    // Values are cut to three digits, with milliseconds below one second: 1234 becomes 1.23 s and
    // 999 stays 999 ms. A rate of 240.04 or a delay of 300001 is out of range and becomes a dash,
    // just like a value that was not given.
    stats.refresh(720, 30, 240.04, {{"voiceInMs", 1234}, {"pauseMs", 999}, {"asrMs", 12345}, {"chatMs", 300001}});
    EXPECT_EQ(
        stats.accessibleDescription(),
        "Preview 720p, measured — fps, target 30 fps. Voice in 1.23 s, Pause 999 ms, Recognition 12.3 s, Chat —, Voice prep —, Review —.");
}

} // namespace
} // namespace sollerin
