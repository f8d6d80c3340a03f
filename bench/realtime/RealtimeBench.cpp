/*
 * Times a live voice worker from its launch and then one audio packet at a time in each direction,
 * with a local provider in place of the service. Messages from the worker land in an inbox and
 * packets sent to the service land in the provider; each measurement empties its side, sends one
 * packet and waits for it to appear. As the next packet goes out only after the last has arrived,
 * the figures are delays and say nothing about throughput. A single flag records any failure and
 * ends every later wait.
 */
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/realtime/LiveFeedPipe.h"
#include "Sollerin/realtime/LiveTuning.h"
#include "bench/support/Bench.h"
#include "platform/core/Text.h"
#include "tests/support/provider/LoopbackProvider.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using namespace sollerin;
using namespace sollerin::bench;

// What the pipe and the paid worker add to a conversation, with the service on loopback.
int main(int argc, char** argv)
{
    adoptBuildBundle();
    const QCoreApplication application(argc, argv);
    const int packets = argc > 1 ? std::atoi(argv[1]) : 300;

    const QTemporaryDir folder;
    const QString script = folder.filePath("gpt-live.mjs");
    // The worker runs as a copy in the temporary folder, the same one that the provider has just
    // been given to configure below.
    QFile::copy(launchSettings().runtimeFile("pairing/gpt-live.mjs"), script);
    LoopbackProvider provider;
    provider.configure(folder.path());

    Inbox inbox;
    bool failed = false;
    const auto pipe = std::make_shared<LiveFeedPipe>();
    // The handlers are set before the launch, so that an early message or failure is not missed.
    pipe->onMessage = [&](const Json& message) { inbox.messages.push_back(message); };
    pipe->onFailure = [&] { failed = true; };
    // Sleeping between looks would be part of every figure.
    const auto await = [&](const std::function<bool()>& condition) {
        // A failure ends the wait too; otherwise a worker that has gone would leave the bench
        // waiting for good.
        while (!failed && !condition())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };

    const Json start = merged(LiveTuning().speech(), {{"type", "start"},
                                                      {"name", "Divu"},
                                                      {"seconds", 600},
                                                      {"initialDurationMs", 600'000},
                                                      {"key", LoopbackProvider::key}});
    const auto connecting = timeEach(1, [&] {
        failed =
            !pipe->launch({.executable = launchSettings().nodePath.value(), .arguments = {script, "--stdio"}}, start);
        await([&] { return inbox.has("ready"); });
    });

    // One tick of an audio route: 12 ms.
    const QString packet = encodeBase64(QByteArray(576, '\0'));
    const auto upstream = timeEach(packets, [&] {
        // Emptied first, so that only the packet sent below can end the wait.
        provider.heard.clear();
        // Adds to the flag without clearing it, so one refused packet is remembered to the end.
        failed |= !pipe->send({{"type", "audio"}, {"audio", packet}});
        await([&] { return !provider.heard.isEmpty(); });
    });
    // The worker holds back whatever runs more than four seconds ahead.
    const auto downstream = timeEach(std::min(packets, 300), [&] {
        inbox.messages.clear();
        // With 12 ms in each packet, the cap of 300 amounts to 3.6 seconds of sound, which stays
        // under the four seconds.
        provider.send({{"type", "output.audio"}, {"audio", packet}});
        await([&] { return inbox.has("audio"); });
    });

    // The figures are printed even after a failure, when waits have been cut short, so they count
    // only if the exit status is 0.
    report({"Paid worker, launch to ready", connecting.front(), "ms"});
    report({"Microphone packet to the service, median", percentile(upstream, 0.5), "ms"});
    report({"Microphone packet to the service, 99th percentile", percentile(upstream, 0.99), "ms"});
    report({"Reply packet from the service, median", percentile(downstream, 0.5), "ms"});
    report({"Reply packet from the service, 99th percentile", percentile(downstream, 0.99), "ms"});
    return failed ? 1 : 0;
}
