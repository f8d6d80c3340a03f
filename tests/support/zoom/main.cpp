#include "platform/core/Pipes.h"
#include "platform/core/PrivateFiles.h"
#include "tests/support/zoom/StandIn.h"

#include <unistd.h>

using namespace sollerin;

// Each input line is a JSON object of state members to change, and is answered with the whole state. The members "say"
// and "save" name a WAV file to play into the meeting, and one to write what the microphone has carried.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Control::publishAll();
    StandIn client;

    const auto obey = [&](const QByteArray& line) {
        const Json members = parseJsonObject(line).value_or(Json::object());
        if (const auto path = textAt(members, "say"))
            client.audio().say(Wav::decode(readFile(*path, 1 << 26).value()).value());
        else if (QFile file(textAt(members, "save").value_or(""));
                 hasKey(members, "save") && file.open(QIODevice::WriteOnly))
            file.write(client.audio().takeHeard().encode());
        else
            client.change(members);
        writeAll(STDOUT_FILENO, toLine(client.state()));
    };
    const LineReader input(FileDescriptor(STDIN_FILENO), 4096, obey, [](LineReader::End) { QApplication::exit(); });
    return QApplication::exec();
}
