/*
 * Runs the live microphone against the desktop's test devices, with speech played by a talker. The
 * fixture's start() waits until sound levels arrive or a result is delivered, and the tests then
 * wait for endpoints or for a result. Permission and default input are changed during a capture to
 * see that it stops with the right reason.
 */
#include "Sollerin/listening/LiveMicrophone.h"
#include "platform/system/Permissions.h"
#include "tests/support/main/Testing.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/speech/Spoken.h"

namespace sollerin {
namespace {

class LiveMicrophoneTest : public testing::Test {
protected:
    LiveMicrophoneTest()
    {
        // Must come before any start, which would otherwise fail for want of permission.
        storePermission(Permission::microphone, PermissionStatus::authorized);
        microphone.onLevel = [this](double) { ++levels; };
    }

    void start(LiveMicrophone::Request request = {})
    {
        request.expectedUID = "desk-microphone";
        request.done = [this](const LiveMicrophone::Result& delivered) { result = delivered; };
        microphone.start(std::move(request));
        // A result ends the wait too, so a start that is refused at once does not run into the
        // timeout. The level count is not reset here, so a later start in the same test waits for
        // new sound only if the test sets it to 0.
        ASSERT_TRUE(waitUntil([&] { return levels > 0 || result; }));
    }

    MicFailure failure()
    {
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        // Empties the stored result, so that the next call waits for a new failure instead of
        // seeing this one again.
        return std::exchange(result, std::nullopt)->error();
    }

    LiveMicrophone microphone;
    std::optional<LiveMicrophone::Result> result;
    int levels = 0;
};

TEST_F(LiveMicrophoneTest, DeliversOneSpokenQuestionAndItsPreview)
{
    const QString question = "What is the weather like in the mountains today?";
    QByteArray preview;
    start({.ongoing = true, .prepare = [&](const QByteArray& wav) { preview = wav; }});
    const Talker talker(question);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    // Both sides are seconds: 32,000 bytes or 16,000 samples each make one.
    EXPECT_NEAR(result->value().size() / 32'000.0, spoken(question).size() / 16'000.0, 0.5);
    EXPECT_EQ(microphone.endpointMilliseconds(), 620);
    EXPECT_TRUE(preview == result->value());
}

TEST_F(LiveMicrophoneTest, JoinsAContinuationAndSealsAtTheLastEndpoint)
{
    std::vector<LiveMicrophone::Endpoint> endpoints;
    int continuations = 0;
    start({.ongoing = true,
           .onEndpoint = [&](const auto& endpoint) { endpoints.push_back(endpoint); },
           .onContinuation = [&] { ++continuations; }});
    for (const std::size_t part : {1U, 2U}) {
        const Talker talker("Tell me more about the harbour");
        ASSERT_TRUE(waitUntil([&] { return endpoints.size() == part; }));
    }
    EXPECT_EQ(continuations, 1);
    // The second endpoint's recording holds both parts, so it must be clearly longer than the
    // first.
    EXPECT_GT(endpoints[1].wav.size(), endpoints[0].wav.size() * 3 / 2);
    // The first token went out of date when speech continued. The latest one may have to be tried
    // until the line is quiet.
    EXPECT_FALSE(microphone.sealIfQuiet(endpoints[0].token));
    EXPECT_TRUE(waitUntil([&] { return microphone.sealIfQuiet(endpoints[1].token); }));
    EXPECT_FALSE(microphone.continuousActive());
    EXPECT_FALSE(result);
}

TEST_F(LiveMicrophoneTest, SaysWhyThereIsNoQuestion)
{
    start();
    // The second start is refused as busy while the first goes on. Finishing the first then
    // reports quiet, as nobody spoke.
    start();
    EXPECT_EQ(failure(), MicFailure::busy);
    microphone.finish();
    EXPECT_EQ(failure(), MicFailure::quiet);

    start({.onContinuation = [] {}});
    EXPECT_EQ(failure(), MicFailure::unavailable);

    // Makes start() wait for sound, so the permission is withdrawn from a running capture. That
    // gives "changed", while a start without permission gives "permission".
    levels = 0;
    start();
    storePermission(Permission::microphone, PermissionStatus::denied);
    EXPECT_EQ(failure(), MicFailure::changed);
    start();
    EXPECT_EQ(failure(), MicFailure::permission);
}

TEST_F(LiveMicrophoneTest, NeverFollowsTheDefaultInputToAnotherDevice)
{
    const auto chooseInput = [](const QString& uid) {
        return runOnDesktop("pw-metadata",
                            {"0", "default.configured.audio.source", "{\"name\":\"" + uid + "\"}", "Spa:String:JSON"});
    };
    start({.ongoing = true});
    ASSERT_TRUE(chooseInput("desk-speakers"));
    EXPECT_EQ(failure(), MicFailure::changed);
    EXPECT_FALSE(LiveMicrophone::allowedInputUID());

    // Puts the default input back and waits until it is seen, so that later tests find the desktop
    // as it was.
    ASSERT_TRUE(chooseInput("desk-microphone"));
    EXPECT_TRUE(waitUntil([] { return LiveMicrophone::allowedInputUID().has_value(); }));
}

} // namespace
} // namespace sollerin
