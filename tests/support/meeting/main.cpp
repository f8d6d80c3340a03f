#include "tests/support/meeting/MeetingAudio.h"

#include <QFile>

#include <iostream>

using namespace sollerin;

namespace {

bool perform(MeetingAudio& audio, const QString& verb, const QString& argument)
{
    if (verb == "microphone")
        return audio.selectMicrophone(argument);
    if (verb == "speaker")
        return audio.selectSpeaker(argument);

    QFile file(argument);
    if (verb == "save")
        return file.open(QIODevice::WriteOnly) && file.write(audio.takeHeard().encode()) > 0;
    const auto speech = verb == "say" && file.open(QIODevice::ReadOnly) ? Wav::decode(file.readAll()) : std::nullopt;
    return speech && audio.say(*speech);
}

} // namespace

// A meeting client without a window. It obeys the lines "microphone UID", "speaker UID", "say FILE" and "save FILE",
// and answers each with the byte "Y" or "N".
int main()
{
    MeetingAudio audio;
    for (std::string text; std::getline(std::cin, text);) {
        const QString line = QString::fromStdString(text);
        std::cout << (perform(audio, line.section(' ', 0, 0), line.section(' ', 1)) ? 'Y' : 'N') << std::flush;
    }
}
