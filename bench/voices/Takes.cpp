/*
 * Times one sentence spoken in three ways: by direct synthesis, through a voice source made for
 * each take, and through one worker kept for the whole run. The last two answer by callback, so an
 * event loop turns them into blocking calls that the same clock can time. The direct way is the
 * baseline for both.
 */
#include "Sollerin/voices/NeuralVoice.h"
#include "bench/support/Bench.h"

#include <QEventLoop>

using namespace sollerin;

namespace {

constexpr int rounds = 25;
const QString reply =
    "We moved the review from Tuesday to Thursday. The time stays the same, and I will send the new link.";

// `render` has to answer from the event loop after it has returned: an exit requested before exec
// starts is forgotten. A failed take aborts the program, so its time never enters a median.
void awaitTake(const std::function<void(AvatarVoice::Done)>& render)
{
    QEventLoop loop;
    render([&](std::optional<AvatarVoice::Take> take) { loop.exit(take ? 0 : 1); });
    if (loop.exec() != 0)
        std::abort();
}

} // namespace

int main(int argc, char** argv)
{
    const QCoreApplication application(argc, argv);
    bench::adoptBuildBundle();
    const SystemVoice voice = voiceOf(LocalHost::divu).value();
    NeuralVoice worker(VoiceEngine::kokoro, LocalHost::divu);

    const std::function<void()> ways[] = {
        [&] { synthesize(reply, voice); },
        [&] {
            AvatarVoice source;
            awaitTake([&](auto done) { source.render(reply, voice, done); });
        },
        [&] { awaitTake([&](auto done) { worker.render(reply, std::make_shared<AvatarVoice>(), done); }); },
    };
    // Taking turns lets the machine's noise fall on all three alike.
    std::vector<double> times[3];
    for (int round = 0; round < rounds; ++round) {
        for (int way = 0; way < 3; ++way)
            times[way].push_back(bench::timeEach(1, ways[way]).front());
    }

    const double bare = bench::percentile(times[0], 0.5);
    const QString target = "at most 150, and 1.5 times bare";
    bench::report({"Take of 100 characters, system voice", bench::percentile(times[1], 0.5), "ms", target, bare});
    bench::report({"Take of 100 characters, speech worker", bench::percentile(times[2], 0.5), "ms", target, bare});
}
