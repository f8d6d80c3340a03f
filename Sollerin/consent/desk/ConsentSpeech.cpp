/*
 * Gets a verdict on a recording from a separate, confined process. `command` chooses a worker and
 * wraps it in the sandbox; `recognize` launches it, then feeds it the samples and reads its answer
 * in the background. The verdict returns to the main thread through a guarded callback. `cancel`
 * revokes that guard and kills the process, so a late verdict has no effect.
 */
#include "Sollerin/consent/desk/ConsentSpeech.h"

#include "Sollerin/listening/SpeechPcm.h"
#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Words.h"
#include "platform/speech/Recognizer.h"
#include "platform/system/Sandbox.h"

#include <QFileInfo>

namespace sollerin {
namespace {

using Verdict = ConsentSpeech::Verdict;

// A file below `folder` that is reached without any link.
std::optional<QString> plainFile(const QString& folder, const QString& relativePath)
{
    // The folder is resolved first, so it may itself be reached through a link. A link in the
    // relative part makes the two paths differ, and a missing file resolves to an empty path.
    const QString path = QFileInfo(folder).canonicalFilePath() + '/' + relativePath;
    return QFileInfo(path).canonicalFilePath() == path && isReadableFile(path) ? std::optional(path) : std::nullopt;
}

template <typename Test>
std::optional<QString> firstOf(const QStringList& paths, Test test)
{
    const auto found = std::ranges::find_if(paths, test);
    return found == paths.end() ? std::nullopt : std::optional(*found);
}

bool isModel(const QString& folder)
{
    return isReadableFile(folder + "/config.json") && isReadableFile(folder + "/model.bin") &&
           isReadableFile(folder + "/tokenizer.json");
}

// Nothing can be added to a sealed bundle, so the user's script lies beside the models.
std::optional<Command> installedRuntime(int rate)
{
    const QString base = folders::applicationSupport() + "/Sollerin/Runtime";
    const QString runtime = base + "/shared-asr-runtime";
    const auto interpreter = firstOf({"/usr/bin/python3.12", "/usr/local/bin/python3.12"}, isExecutableFile);
    const auto script = plainFile(base, "pairing/consent_speech.py");
    const auto model = firstOf({base + "/parley-desk-asr/small-en", base + "/shared-asr-models/base-en"}, isModel);
    // A partly installed runtime counts as none, and `command` then falls back to the bundled
    // worker.
    if (!interpreter || !script || !model || !isReadableFile(runtime + "/faster_whisper/__init__.py"))
        return std::nullopt;
    // Python's `-I` ignores its environment variables and the user's site folder, `-B` writes no
    // bytecode and `-S` skips the site module. The script receives the runtime folder as its last
    // argument.
    return Command{.executable = *interpreter,
                   .arguments = {"-IBS", *script, QString::number(rate), *model, runtime},
                   .directory = runtime};
}

std::optional<Command> bundledWorker(int rate)
{
    const auto program = plainFile(Bundle::main().resource({}), "LocalRuntime/pairing/consent-speech");
    if (!program || !Recognizer::installed())
        return std::nullopt;
    return Command{.executable = *program, .arguments = {QString::number(rate)}, .directory = "/"};
}

bool usable(const ConsentSpeech::Recording& recording)
{
    // Samples take two bytes, and a clip may last from a quarter of a second to eight seconds. At
    // 24,000 Hz that is 12,000 to 384,000 bytes; an odd size would end in half a sample.
    const qsizetype bytesPerSecond = 2 * qsizetype(recording.rate);
    const qsizetype size = recording.pcm.size();
    return !recording.possibleOverlap && isOneOf(recording.rate, 16'000, 24'000, 48'000) && size % 2 == 0 &&
           size >= bytesPerSecond / 4 && size <= 8 * bytesPerSecond;
}

Verdict consult(ChildProcess& worker, QByteArray& pcm, const Deadline& deadline)
{
    // A blocking write to a full pipe could outlast the deadline if the worker stopped reading.
    setNonBlocking(worker.input.get());
    const bool written = writeAll(worker.input.get(), pcm, deadline);
    speech_pcm::wipe(pcm);
    // The worker reads to the end of its input, so without this close both sides would wait for
    // each other.
    worker.input.close();

    const auto answer = written ? readToEnd(worker.output.get(), 1, deadline) : std::nullopt;
    // The letter counts only together with exit status 0: a worker that answers "Y" and then
    // crashes gives `uncertain`.
    if (!answer || !isOneOf(*answer, "Y", "N") || worker.wait(deadline.remaining()) != 0)
        return Verdict::uncertain;
    return answer == "Y" ? Verdict::agreement : Verdict::refusal;
}

} // namespace

bool ConsentSpeech::available()
{
    // Builds a complete command and discards it; nothing is launched.
    return command(speech_pcm::sampleRate).has_value();
}

std::optional<Command> ConsentSpeech::command(int rate)
{
    auto worker = installedRuntime(rate);
    if (!worker)
        worker = bundledWorker(rate);
    if (!worker)
        return std::nullopt;

    // Replaces the environment for either kind of worker. The hub settings keep the model library
    // from going online.
    worker->environment = {
        {"LC_ALL", "en_US.UTF-8"},   {"HF_HUB_OFFLINE", "1"},       {"HF_HUB_DISABLE_TELEMETRY", "1"},
        {"HF_HUB_DISABLE_XET", "1"}, {"OPENBLAS_NUM_THREADS", "1"}, {"TOKENIZERS_PARALLELISM", "false"},
    };
    const Command confined = sandboxed(*worker);
    // Tests the executable of the wrapped command, not that of the worker inside it.
    return isExecutableFile(confined.executable) ? std::optional(confined) : std::nullopt;
}

ConsentSpeech::ConsentSpeech(Worker worker, Seconds timeLimit)
    : worker_(std::move(worker))
    , timeLimit_(timeLimit)
{
}

void ConsentSpeech::recognize(Recording recording, std::function<void(Verdict)> completion)
{
    // Besides ending the earlier check, this empties `running_`, which the test below relies on.
    cancel();
    if (auto worker = usable(recording) ? worker_(recording.rate) : std::nullopt) {
        worker->input = worker->output = Command::Stream::pipe;
        if (auto child = ChildProcess::launch(*worker))
            running_ = std::make_shared<ChildProcess>(std::move(*child));
    }
    // An unusable recording, a missing worker and a failed launch all end here.
    if (!running_) {
        speech_pcm::wipe(recording.pcm);
        return completion(Verdict::uncertain);
    }

    auto deliver = lifetime_.guard([this, completion = std::move(completion)](Verdict verdict) {
        // Comes before the completion, so that a new check begun there is not killed by this one.
        cancel();
        completion(verdict);
    });
    // The task shares ownership of the process, so `cancel` can drop `running_` while `consult`
    // still uses it. The samples are moved, which leaves one buffer to wipe.
    runInBackground([worker = running_, pcm = std::move(recording.pcm), deadline = Deadline(timeLimit_),
                     deliver = std::move(deliver)]() mutable {
        postToMain(std::bind_front(std::move(deliver), consult(*worker, pcm, deadline)));
    });
}

void ConsentSpeech::cancel()
{
    lifetime_.revoke();
    if (const auto worker = std::exchange(running_, nullptr))
        worker->kill();
}

} // namespace sollerin
