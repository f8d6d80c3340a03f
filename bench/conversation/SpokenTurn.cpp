// From the detected end of a three-second question to the first sound of the reply, through the real microphone,
// bridge, recogniser, voice and speakers, with an assistant that answers at once.

#include "Sollerin/common/Helper.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "bench/support/Bench.h"
#include "platform/speech/Recognizer.h"
#include "platform/system/Permissions.h"
#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/speech/Spoken.h"

#include <QApplication>

namespace sollerin {
namespace {

constexpr int turns = 7;
const QString question = "Divu, what is the weather going to be like today?";
const QString answer = "It should stay dry until the evening.";

// Starts a Node process that stands in for the chat. It connects to the session by its code, asks
// for the next turn again and again, and answers each turn with the fixed text at once. A connect
// or next that is not ok ends the loop and with it the script.
ChildProcess startAssistant(const QString& code)
{
    const QString script = R"(
        const [socket, code, text] = process.argv.slice(1);
        const { askSession } = await import(socket);
        const ask = (command, more) => askSession(code, { command, session: "bench", ...more }, { patience: 9000 });
        for (let reply = await ask("connect"); reply.ok; ) {
            reply = await ask("next");
            if (reply.turnId) await ask("reply", { turn: reply.turnId, text });
        })";
    const QStringList arguments{
        "--input-type=module", "-e", script, launchSettings().runtimeFile("pairing/chat-socket.mjs"), code, answer};
    return ChildProcess::launch(helper(launchSettings().nodePath.value(), arguments).grantDesktop()).value();
}

double median(const std::vector<double>& values)
{
    return bench::percentile(values, 0.5);
}

// Recognition alone, as a measure for the same step within a turn. Loading the model and making
// the sound are left out of the time.
double bareRecognition()
{
    const auto recognizer = Recognizer::load();
    const auto sound = spoken(question);
    return median(bench::timeEach(turns, [&] { recognizer->transcribe(sound); }));
}

// Synthesis alone, with the voice looked up anew in each round.
double bareSynthesis()
{
    return median(bench::timeEach(turns, [] { synthesize(answer, voiceOf(LocalHost::divu).value()); }));
}

int run()
{
    storePermission(Permission::microphone, PermissionStatus::authorized);
    // Declared before the session that uses its labels and buttons, so it is destroyed after it.
    ui::View panel;
    const auto label = [&] { return panel.add(new ui::Label, {}); };
    const auto button = [&] { return panel.add(new ui::Button, {}); };
    const auto session = LiveVoice::create({.code = LiveVoice::drawCode(),
                                            .panel = {label(), label(), label(), button(), button()},
                                            .turnLimit = 30,
                                            .practice = PracticeInput::paired});
    double turnEnded = 0;
    TimingMetrics metrics;
    session->selectedVoice = voiceOf(LocalHost::divu);
    session->onAvatarPlayback = [](const Json&, const auto&) {};
    session->onTimingMetrics = [&](const TimingMetrics& reported) { metrics = reported; };
    session->onPracticeState = [&](VoicePhase phase) {
        // Only the change to decoding marks the end of the question; other phases leave the time
        // as it was.
        turnEnded = phase == VoicePhase::decoding ? uptime() : turnEnded;
    };
    const auto reaches = [&](VoicePhase phase) { return waitUntil([&] { return session->phase() == phase; }); };

    std::atomic<double> firstSound = 0;
    // Listens at the speakers' device, so the figure includes the whole way out and not just the
    // moment the reply was queued.
    const auto ear =
        AudioStream::open({.name = "Ear", .device = awaitDevice("desk-speakers"), .channels = 1, .remix = true},
                          [&](const AudioCycle& cycle) {
                              // Zero means that no sound has been heard in this turn. The first
                              // sample above 0.01 sets the time, and later sound leaves it alone
                              // until the next turn resets it.
                              if (firstSound == 0 && std::ranges::max(cycle.samples) > 0.01F)
                                  firstSound = uptime();
                          });
    session->start();
    // The assistant connects with the session's code, so the session is started first. The
    // variable keeps the process for the whole run.
    const ChildProcess assistant = startAssistant(session->code);
    if (!reaches(VoicePhase::ready))
        return 1;
    session->act();

    std::map<QString, std::vector<double>> times;
    for (int turn = 0; turn < turns; ++turn) {
        if (!reaches(VoicePhase::listening))
            return 1;
        // Cleared only once the session listens again, so that the previous reply is not taken for
        // the new one.
        firstSound = 0;
        const Talker talker(question);
        // Turns are counted from 0, so the first pass waits for one completed turn.
        if (!waitUntil([&] { return session->completed() > turn; }))
            return 1;
        // Times are in seconds: an end at 12.30 and a sound at 12.65 give 350 ms.
        times["sound"].push_back((firstSound - turnEnded) * 1000);
        // The session's own timings are kept under their names beside "sound", one value per turn,
        // so that the medians below cover the same turns.
        for (const auto& [name, milliseconds] : metrics)
            times[name].push_back(milliseconds);
    }

    bench::report({"spoken turn, end of turn to first sound", median(times["sound"]), "ms", "at most 400"});
    // The bare figure is worked out here, after all turns are over, so it takes no processor time
    // from them.
    bench::report({"spoken turn, recognition", median(times["asrMs"]), "ms", "", bareRecognition()});
    bench::report({"spoken turn, chat", median(times["chatMs"]), "ms", ""});
    bench::report({"spoken turn, voice", median(times["voiceMs"]), "ms", "", bareSynthesis()});
    return 0;
}

} // namespace
} // namespace sollerin

int main(int argc, char** argv)
{
    sollerin::bench::adoptBuildBundle();
    // Lives outside run(), so the widgets made there are gone before the application object is.
    const QApplication application(argc, argv);
    return sollerin::run();
}
