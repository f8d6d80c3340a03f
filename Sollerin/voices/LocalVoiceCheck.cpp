/*
 * Drives the asynchronous voices from a plain sequence of steps and judges the takes they return.
 * render() waits in a nested event loop until a take arrives or the shared deadline passes, and
 * worker_ decides whether it uses a neural engine or the system voice. run() goes through hosts,
 * engines and lines and prints its receipts only if all pass. checkTiming() assembles timed speech
 * from one rendering and samples the mouth poses with watchMouth().
 */
#include "Sollerin/voices/LocalVoiceCheck.h"

#include "Sollerin/avatar/PortraitTimeline.h"
#include "Sollerin/voices/TimedSpeech.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/Timer.h"

#include <QEventLoop>

#include <unistd.h>

namespace sollerin {
namespace {

constexpr int rate = AvatarVoice::neuralRate;
// At 24,000 samples per second this is one pose every 5 ms, or 200 poses in a gap of one second.
constexpr int poseStrideSamples = 120;

struct MouthReport {
    int restPoses = 0;
    int speakingPoses = 0;
    std::vector<double> peakRound;
};

// Compares with exact zeros, so the slightest movement counts as not at rest.
bool isAtRest(const PortraitPose& pose)
{
    return pose.open == 0 && pose.round == 0 && pose.spread == 0 && pose.teeth == 0 && pose.tongue == 0;
}

// None when a gap is not exactly one second, or the mouth moves in it.
std::optional<MouthReport> watchMouth(const Json& score)
{
    const PortraitTimeline timeline(score);
    const auto poseAt = [&](std::int64_t sample) { return timeline.pose(double(sample) / rate); };
    MouthReport report;
    std::optional<std::int64_t> previousEnd;
    for (const Json& window : score.at("speechWindows")) {
        const std::int64_t start = std::llround(window[0].get<double>() * rate);
        const std::int64_t end = std::llround(window[1].get<double>() * rate);
        // Both ends are already rounded to whole samples, so the gap can be compared exactly.
        if (previousEnd && start - *previousEnd != rate)
            return std::nullopt;
        // Before the first window there is no previous end, so the loop starts at its own limit
        // and checks nothing.
        for (auto sample = previousEnd.value_or(start); sample < start; sample += poseStrideSamples) {
            if (!isAtRest(poseAt(sample)))
                return std::nullopt;
            ++report.restPoses;
        }

        double& peak = report.peakRound.emplace_back(0);
        // Rounds up to the next multiple of the stride, so speech is sampled on one grid for the
        // whole take: a start of 24,050 gives 24,120, and 24,000 stays.
        const auto first = (start + poseStrideSamples - 1) / poseStrideSamples * poseStrideSamples;
        for (auto sample = first; sample < end; sample += poseStrideSamples) {
            const auto pose = poseAt(sample);
            peak = std::max<double>(peak, pose.round);
            report.speakingPoses += pose.open > 0.05;
        }
        previousEnd = end;
    }
    return report;
}

int failWith(const QString& sentence)
{
    writeAll(STDERR_FILENO, sentence.toUtf8() + '\n');
    return LocalVoiceCheck::failed;
}

} // namespace

std::optional<AvatarVoice::Take> LocalVoiceCheck::render(const QString& text, LocalHost host, const Deadline& deadline)
{
    QEventLoop loop;
    Timer watchdog;
    // On a timeout the loop ends with `result` still empty, so callers must look at the deadline
    // to tell this from a failed rendering.
    watchdog.once(deadline.remaining(), [&] { loop.quit(); });

    std::optional<AvatarVoice::Take> result;
    // Refers to locals of this call. Cancelling the source before returning keeps NeuralVoice from
    // calling it later.
    const auto done = [&](std::optional<AvatarVoice::Take> take) {
        result = std::move(take);
        loop.quit();
    };
    const auto source = std::make_shared<AvatarVoice>();
    if (worker_)
        worker_->render(text, source, done);
    else
        source->render(text, voiceOf(host).value(), done);
    loop.exec();
    source->cancel();
    return result;
}

int LocalVoiceCheck::run()
{
    // One deadline covers all the renderings together, not each one.
    const Deadline deadline(150s);
    Json receipts = Json::array();
    for (const auto host : localHostWords.cases()) {
        for (const auto engine : {VoiceEngine::qwen, VoiceEngine::kokoro, VoiceEngine::system}) {
            // Assigning destroys the previous voice, whose destructor ends its worker process. The
            // new process starts with the first rendering.
            worker_ = engine == VoiceEngine::system ? nullptr : std::make_unique<NeuralVoice>(engine, host);
            if (!worker_ && !voiceOf(host))
                return failed;
            for (const QString& line : lines) {
                const double began = uptime();
                const auto take = render(line, host, deadline);
                // Comes before the check of the take, because a rendering cut off by the deadline
                // also returns none and would be reported as failed.
                if (deadline.hasPassed())
                    return unfinished;
                const Json* mouth = take ? listAt(take->score, "mouth") : nullptr;
                // Rendering must not start playback. The turn in the message counts finished
                // receipts from zero across all engines, unlike the receipt's own "turn", which is
                // the line's position from one.
                if (!mouth || mouth->empty() || take->words < 3 || take->player->isPlaying())
                    return failWith("Speech check failed at turn " + QString::number(receipts.size()));
                receipts.push_back({{"host", localHostWords.word(host)},
                                    {"engine", voiceEngineWords.word(engine)},
                                    {"turn", lines.indexOf(line) + 1},
                                    {"elapsedMs", int((uptime() - began) * 1000)},
                                    {"samples", take->samples.size()},
                                    {"hz", take->rate},
                                    {"words", take->words},
                                    {"poses", mouth->size()}});
            }
        }
    }
    writeAll(STDOUT_FILENO, toBytes(receipts));
    return 0;
}

int LocalVoiceCheck::checkTiming()
{
    const auto timed = TimedSpeech::create("Oh", 5, 1000);
    if (!TimedSpeech::check() || !timed)
        return failed;

    const Deadline deadline(50s);
    worker_ = std::make_unique<NeuralVoice>(VoiceEngine::kokoro, LocalHost::divu);
    // The phrase is rendered once, and assemble() makes the whole timed take from it; the worker
    // can go before that.
    const auto once = render(timed->phrase(), LocalHost::divu, deadline);
    worker_.reset();
    if (deadline.hasPassed())
        return unfinished;
    const auto take = once ? timed->assemble(*once) : std::nullopt;
    // The rate must match because watchMouth() converts seconds to samples with the constant, not
    // with the take's own rate.
    if (!take || !timed->verify(*take) || take->player->isPlaying() || take->rate != rate)
        return failWith("Heart timing assembly failed.");

    const auto mouth = watchMouth(take->score);
    if (!mouth)
        return failed;
    writeAll(STDOUT_FILENO, toBytes(Json{{"hz", take->rate},
                                         {"samples", take->samples.size()},
                                         {"repeats", mouth->peakRound.size()},
                                         {"voice", labelOf(VoiceEngine::kokoro, LocalHost::divu, std::nullopt)},
                                         {"silentFramesPerGap", rate},
                                         {"restPoses", mouth->restPoses},
                                         {"speakingPoses", mouth->speakingPoses},
                                         {"peakRound", mouth->peakRound},
                                         {"playing", take->player->isPlaying()}}));
    // The weakest repeat decides, so each "Oh" must visibly round the mouth. Five repeats have
    // four gaps, and 200 poses in each make 800.
    return std::ranges::min(mouth->peakRound) > 0.25 && mouth->speakingPoses >= 5 && mouth->restPoses == 800 ? 0
                                                                                                             : failed;
}

} // namespace sollerin
