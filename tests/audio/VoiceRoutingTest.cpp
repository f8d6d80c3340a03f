/*
 * Checks how a device reading and the helper's state turn into a condition, a sentence and JSON,
 * with no device or process needed for the cases themselves. Readings start from allClear and are
 * spoiled field by field, and several faults at once show which one takes precedence.
 */
#include "Sollerin/audio/routing/VoiceRoutingReport.h"
#include "runtime/voice_host/Release.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

using Condition = VoiceDevices::Condition;
using State = CodexVoiceCheck::State;

constexpr VoiceDevices allClear{true, true, true, true, true, true, 48'000};

// Works on a copy, so allClear stays the same for each case.
VoiceDevices reading(std::function<void(VoiceDevices&)> change)
{
    VoiceDevices changed = allClear;
    change(changed);
    return changed;
}

TEST(VoiceRouting, JudgesReadinessBeforeIsolationBeforeIdleness)
{
    // Where several fields are bad, the expected condition is that of the earliest stage. Lost
    // distinctness comes with a lost output and still gives checkDevices; busy devices that also
    // overlap the defaults give isolationUnconfirmed. A rate of 44,100 counts as not ready even
    // with all six flags true.
    const std::vector<std::pair<VoiceDevices, Condition>> cases = {
        {allClear, Condition::available},
        {VoiceDevices{}, Condition::checkDevices},
        {reading([](auto& devices) { devices.sampleRate = 44'100; }), Condition::checkDevices},
        {reading([](auto& devices) { devices.outputReady = devices.distinct = false; }), Condition::checkDevices},
        {reading([](auto& devices) { devices.separateDefaults = devices.inputIdle = devices.outputIdle = false; }),
         Condition::isolationUnconfirmed},
        {reading([](auto& devices) { devices.outputIdle = false; }), Condition::busyOrUnknown},
    };
    for (const auto& [devices, condition] : cases)
        EXPECT_EQ(devices.condition(), condition) << toBytes(devices.toJson()).toStdString();
    EXPECT_TRUE(VoiceDevices::selfTest());
}

TEST(VoiceRouting, TheHelpersStateHidesTheDevices)
{
    const std::optional<VoiceDevices> busy = reading([](auto& devices) { devices.inputIdle = false; });
    // The devices speak only when the state is enumerated. With a failed helper even a perfect
    // reading is passed over, and with no reading at all the helper's failure still decides the
    // sentence.
    const std::vector<std::tuple<std::optional<VoiceDevices>, State, QString>> cases = {
        {allClear, State::notBundled, "This build has no bundled Codex voice helper."},
        {allClear, State::selectionUnavailable,
         "Codex could not confirm two unique, non-default devices. Keep Voice off."},
        {allClear, State::probeFailed, "The local Codex voice check failed. Keep Voice off."},
        {std::nullopt, State::integrityFailed, "The local Codex voice check failed. Keep Voice off."},
        {std::nullopt, State::enumerated, "Couldn’t check the virtual devices. Keep Voice off."},
        {allClear, State::enumerated,
         "Codex found both devices. They were idle at 48 kHz and separate from your Mac defaults."},
        {reading([](auto& devices) { devices.sampleRate = 44'100; }), State::enumerated,
         "Check both virtual devices. Each must support 48 kHz."},
        {reading([](auto& devices) { devices.distinct = false; }), State::enumerated,
         "The virtual paths may overlap each other or your Mac defaults. Keep Voice off."},
        {busy, State::enumerated, "One or both devices may be in use. Check again after other audio sessions end."},
    };
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    for (const auto& [devices, state, sentence] : cases)
        EXPECT_EQ((VoiceRoutingReport{devices, {state}}.sentence()), sentence);
}

TEST(VoiceRouting, AReportWithoutAReadingLeavesTheDevicesOut)
{
    // Without a reading the devices key is absent, not null, and the condition becomes
    // unavailable. The fixed fields are still written after a failed launch.
    EXPECT_EQ(toBytes(VoiceRoutingReport{std::nullopt, {State::launchFailed}}.toJson()),
              R"({"condition":"unavailable","codex":{"state":"launch_failed","microphoneChannels":[1,2],)"
              R"("liveSession":false,"canAttachDesktopChat":false,"commit":")" +
                  QByteArray(voice_host::buildCommit) +
                  R"("},"chatInput":"BlackHole 16ch","chatOutput":"BlackHole 2ch","chatRouteVerified":false,)"
                  R"("canSelectChatDevices":false,"audioStarted":false,"meetingConnected":false})");
}

} // namespace
} // namespace sollerin
