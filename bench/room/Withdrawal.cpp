/*
 * Interrupts a spoken reply by pressing the app's withdrawal button and measures how long its
 * sound and picture last after the press. An attempt joins a meeting, connects an assistant, waits
 * until speech is under way and then presses, while a second thread follows the video. Sound is
 * measured in samples that the meeting received, picture by the uptime clock. An attempt that
 * misses a phase gives no result and is made again from nothing; the worst delays are reported.
 */
#include "Sollerin/video/LiveAvatarOutput.h"
#include "bench/support/Bench.h"
#include "platform/audio/Pcm.h"
#include "platform/core/Pipes.h"
#include "platform/system/Permissions.h"
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/speech/Spoken.h"
#include "tests/support/webcam/WebcamFixture.h"
#include "tests/support/zoom/MeetingClient.h"

#include <future>

// In the middle of a reply to a meeting, the user presses Withdraw Consent: how long do sound and picture go on?

namespace sollerin {
namespace {

// Both are milliseconds after the press; a negative value means that the last sound or picture
// came before it.
struct Delays {
    double sound;
    double picture;
};

// The uptime at which the receiver got its last frame that was not black.
double lastPicture(int frames)
{
    double last = 0;
    // Each read gets a fresh deadline: 20 s until a coloured frame has come, 2 s from then on.
    // Black frames keep the loop going without moving the result.
    while (const auto pixel = readExactly(frames, 4, Deadline(last > 0 ? 2s : 20s))) {
        if (pixel->first(3) != QByteArray(3, 0))
            last = uptime();
    }
    return last;
}

std::optional<Delays> measure()
{
    MeetingClient zoom;
    zoom.joinOnThePair({{"muted", false}});
    InstalledApp app;
    Assistant codex;
    const auto reaches = [&](const char* phase) {
        return waitUntil([&] { return app.request("status")["phase"] == phase; }, 20s);
    };

    codex.await("control_peer", Json::object(), succeed());
    codex.call("devices_configure", {{"route", "compatibility"},
                                     {"mic", true},
                                     {"speaker", true},
                                     {"webcam", true},
                                     {"preferDuplex", true},
                                     {"preferSolo", true},
                                     {"preferOpenMic", true},
                                     {"addressMode", "named"}});
    codex.call("devices_commit_handoff", {{"ticket", codex.call("devices_review")["ticket"]}});
    codex.await("devices_status", Json::object(), {{"ready", true}});
    const auto receiver = startVideoConsumer(LiveAvatarOutput::node, {.lastPixelOnly = true});
    // The future is declared after the receiver, so an early return destroys it first: its
    // destructor waits for the thread while the pipe is still open.
    auto picture = std::async(std::launch::async, lastPicture, receiver.output.get());

    codex.call("sollerin_chat_connect");
    // The wait for a turn begins before the question is spoken and is finished only when the reply
    // needs its turnId.
    const int reader = codex.begin("chat_next");
    const auto withdraw = reaches("listening") ? app.find("Withdraw Consent") : nullptr;
    if (!withdraw)
        return std::nullopt;
    zoom.say(*Wav::decode(spokenWav("Divu, can you tell me a short story?")));
    codex.begin("chat_reply",
                {{"turnId", codex.finish(reader)["turnId"]}, {"text", QString("la ").repeated(80) + "la."}});
    if (!reaches("speaking"))
        return std::nullopt;
    std::this_thread::sleep_for(1500ms);

    const auto heardBefore = std::ssize(zoom.heard());
    const double pressed = uptime();
    withdraw->press();
    std::this_thread::sleep_for(2s);
    const auto& heard = zoom.heard();
    const auto lastSound =
        std::find_if(heard.rbegin(), heard.rend(), [](float sample) { return std::abs(sample) > 0.001f; });
    // The meeting's sound has 48 samples to the millisecond. With 480000 heard before the press
    // and the last loud one being number 489600, the delay is 9600 / 48 = 200 ms.
    return Delays{double(heard.rend() - lastSound - heardBefore) / 48, (picture.get() - pressed) * 1000};
}

} // namespace
} // namespace sollerin

int main(int argc, char** argv)
{
    using namespace sollerin;
    bench::adoptBuildBundle();
    const QApplication application(argc, argv);
    storePermission(Permission::microphone, PermissionStatus::authorized);

    std::vector<double> sound;
    std::vector<double> picture;
    for (int attempt = 0; attempt < 6 && sound.size() < 3; ++attempt) {
        if (const auto delays = measure()) {
            sound.push_back(delays->sound);
            picture.push_back(delays->picture);
        }
    }
    // One or two results out of the six attempts are still reported; only none at all ends the run
    // with an error.
    if (sound.empty())
        return 1;
    bench::report(
        {"Withdrawal to silence at the virtual microphone, worst", std::ranges::max(sound), "ms", "at most 300"});
    bench::report(
        {"Withdrawal to the last picture at the webcam, worst", std::ranges::max(picture), "ms", "at most 300"});
}
