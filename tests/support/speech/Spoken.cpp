/*
 * Turns text into speech with Flite and plays it on the test desktop. Flite writes a temporary WAV
 * file that is decoded to samples; for a Talker these are encoded again and given to a player
 * process that runs on its own.
 */
#include "tests/support/speech/Spoken.h"

#include "platform/audio/Pcm.h"

#include <QDir>
#include <QStandardPaths>

namespace sollerin {
namespace {

ChildProcess play(QTemporaryFile& sound, const QByteArray& wav)
{
    sound.open();
    sound.write(wav);
    // The player opens the file by name, so everything must have left Qt's buffer before it
    // starts.
    sound.flush();
    Command command{QStandardPaths::findExecutable("desktop-say"), {sound.fileName()}, {{"PATH", "/usr/bin:/bin"}}};
    return ChildProcess::launch(command.grantDesktop()).value();
}

} // namespace

std::vector<std::int16_t> spoken(const QString& text, const QString& voice)
{
    QTemporaryFile file;
    // The file gets its name only when it is opened, and Flite needs that name for its output.
    file.open();
    runBounded({"/usr/bin/flite", {"-voice", voice, "-t", text, "-o", file.fileName()}}, {.timeout = 60s}).value();
    return Wav::decode(file.readAll()).value().samples;
}

QByteArray spokenWav(const QString& text, const QString& voice)
{
    return Wav{.rate = 16'000, .samples = spoken(text, voice)}.encode();
}

// sound_ is declared before player_, so the file object exists when play fills it and is removed
// only after player_ is destroyed.
Talker::Talker(const QString& text, const QString& voice)
    : sound_(QDir::tempPath() + "/XXXXXX.wav")
    , player_(play(sound_, spokenWav(text, voice)))
{
}

} // namespace sollerin
