/*
 * Decides which worker can speak for a neural engine and builds the command that starts it. The
 * runtime under release is preferred when its interpreter, script and model are all present;
 * otherwise the bundled worker serves. Both variants share the engine and host words, the
 * environment and the piped streams, and both pass through the sandbox.
 */
#include "Sollerin/voices/SpeechRuntime.h"

#include "Sollerin/common/LaunchSettings.h"
#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/system/Sandbox.h"

#include <QDir>

namespace sollerin {

const SpeechRuntime& SpeechRuntime::current()
{
    // Worked out at the first call and kept for the life of the process.
    static const auto runtime = [] {
        const auto& settings = launchSettings();
        // Without the embedded runtime, release lies three folders above root: /a/b/c/d gives /a.
        return SpeechRuntime{.release = settings.embeddedRuntime ? folders::applicationSupport() + "/Sollerin/Runtime"
                                                                 : QDir::cleanPath(settings.root + "/../../.."),
                             .root = settings.root,
                             .bundledWorker = Bundle::main().resource("LocalRuntime/speech/local-voice")};
    }();
    return runtime;
}

// Nothing can be added to a sealed bundle, so the script may also lie beside the models.
QString SpeechRuntime::script() const
{
    const QString name = "/speech/local_voice.py";
    return isReadableFile(root + name) ? root + name : release + name;
}

bool SpeechRuntime::hasModel(VoiceEngine engine) const
{
    const QString folder = engine == VoiceEngine::kokoro ? "Kokoro-82M-bf16" : "Qwen3-TTS-12Hz-1.7B-CustomVoice-4bit";
    // The files are looked up at each call, so a model that appears or goes is noticed without a
    // restart.
    return isExecutableFile(runtime()) && isReadableFile(script()) &&
           isReadableFile(packs() + '/' + folder + "/verified.json");
}

bool SpeechRuntime::speaks(VoiceEngine engine) const
{
    // The engine is tested first because hasModel takes anything but kokoro for qwen.
    return isOneOf(engine, VoiceEngine::qwen, VoiceEngine::kokoro) &&
           (hasModel(engine) || isExecutableFile(bundledWorker));
}

std::optional<Command> SpeechRuntime::worker(const Launch& launch) const
{
    if (!speaks(launch.engine))
        return std::nullopt;

    Command command{.executable = bundledWorker,
                    .arguments = {voiceEngineWords.word(launch.engine), localHostWords.word(launch.host)},
                    .environment = {{"PATH", "/usr/bin:/bin"},
                                    {"HOME", folders::home()},
                                    {"TMPDIR", folders::temporary()},
                                    {"LC_ALL", "en_US.UTF-8"},
                                    {"HF_HUB_OFFLINE", "1"},
                                    {"TRANSFORMERS_OFFLINE", "1"},
                                    {"TOKENIZERS_PARALLELISM", "false"},
                                    {"HF_HUB_DISABLE_TELEMETRY", "1"}},
                    .directory = "/",
                    .input = Command::Stream::pipe,
                    .output = Command::Stream::pipe};
    if (launch.prime && launch.engine == VoiceEngine::kokoro)
        command.environment["SL_PRIME_KOKORO"] = "1";
    if (!hasModel(launch.engine))
        return sandboxed(std::move(command));

    command.executable = runtime();
    // The interpreter's own options must precede the script: isolated from the user's Python
    // settings, no bytecode files, unbuffered output so that the pipe gets data at once. The
    // script then receives engine, host and models folder, in that order.
    command.arguments = QStringList{"-I", "-B", "-u", script()} + command.arguments + QStringList{packs()};
    command.directory = packs();
    // This worker may write, but the Documents folder stays read-only for it.
    return sandboxed(std::move(command), {.allowsWrites = true, .readOnly = {folders::home() + "/Documents"}});
}

} // namespace sollerin
