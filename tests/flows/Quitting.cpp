/*
 * Brings webcam, virtual microphone, listening and speech into use together, then terminates the
 * application in mid-sentence. Setting up is kept apart from checking: a scene that cannot be
 * built returns false, and only a complete one is quit and examined for leftover helpers, devices
 * and open microphones.
 */
#include "Sollerin/audio/DriverProtocol.h"
#include "platform/core/Defaults.h"
#include "platform/system/Permissions.h"
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/speech/Spoken.h"
#include "tests/support/webcam/WebcamFixture.h"
#include "webcam_shared/Webcam.h"

// Quitting in the middle of everything: the application stops its helpers itself, so none outlives it.

namespace sollerin {
namespace {

bool has(const Json& reply, const Json& members)
{
    // Laying the members over the reply changes nothing exactly when it already has them:
    // {"ready": true} leaves a ready reply equal, {"ready": false} does not.
    return reply.is_object() && merged(reply, members) == reply;
}

bool speaksIntoTheVirtualMicrophone(const InstalledApp& app, Assistant& codex)
{
    codex.await("control_peer", Json::object(), succeed());
    codex.call("devices_configure", {{"route", "native"}, {"mic", true}, {"speaker", false}, {"webcam", true}});
    const Reply review = codex.call("devices_review");
    // The commit needs the ticket of the review, so the order is configure, review, commit, and
    // then waiting for the devices to be ready.
    if (!has(review, {{"ready", true}}) || !succeeded(codex.call("devices_commit", {{"ticket", review["ticket"]}})) ||
        !waitUntil([&] {
            return has(app.request("devices_status"), {{"ready", true}});
        }))
        return false;

    Recorder microphone(QString(driver::uidPrefix) + "mic");
    if (!succeeded(codex.call("sollerin_chat_connect")) || !app.press("Start listening") || !waitUntil([&] {
            return has(app.request("status"), {{"phase", "listening"}});
        }))
        return false;
    const Talker talker("Divu, can you tell me a long story?");
    if (!app.press("Send question"))
        return false;
    // The reply is only begun here, because the user's "Send once" comes while it is still
    // outstanding.
    codex.begin("chat_reply", {{"turnId", codex.call("chat_next")["turnId"]},
                               {"text", "A small boat sailed across the water for a long, long time."}});
    // Returns once enough sound has arrived, while the long sentence should still be playing. A
    // recording that ended also stops the wait, but counts as failure.
    return app.press("Send once") &&
           waitUntil([&] { return microphone.samples().size() > 48'000 || microphone.ended(); }) && !microphone.ended();
}

TEST(Quitting, LeavesNoHelperRunning)
{
    Defaults::standard().removeAll();
    for (const auto permission : {Permission::accessibility, Permission::microphone, Permission::camera})
        storePermission(permission, PermissionStatus::authorized);

    EXPECT_TRUE(onceUndisturbed([] {
        InstalledApp app;
        Assistant codex;
        if (!app.press("Devices…") || !app.press("Enable webcam…") || !app.shows("Webcam extension approved") ||
            !app.press("Done") || !waitUntil([&] { return !app.find("Run local check"); }) ||
            !speaksIntoTheVirtualMicrophone(app, codex))
            return false;
        const QByteArrayList helpers = {"SollerinCameraLink", "native-live.mjs", "transcription/recognizer",
                                        "speech/local-voice"};
        // Each helper must be seen running first, or its absence after quitting would prove
        // nothing.
        if (std::ranges::any_of(helpers, [](const QByteArray& helper) { return processesWith(helper).empty(); }))
            return false;

        app.process().terminate();
        EXPECT_EQ(app.process().wait(120s), 0);
        // A helper may still be on its way out; one that outlives the application for good is an orphan.
        for (const QByteArray& helper : helpers)
            EXPECT_TRUE(waitUntil([&] { return processesWith(helper).empty(); })) << helper.toStdString();
        EXPECT_TRUE(waitUntil([] { return !hasVideoNode(Webcam::uid); }));
        EXPECT_TRUE(microphonesClosed());
        // True whatever the checks above found, since they record their own failures.
        return true;
    }));
}

} // namespace
} // namespace sollerin
