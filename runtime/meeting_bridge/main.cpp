// Our stand-in for the meeting SDK's bridge. It holds offline calls only, and says that it cannot join a real one.

#include "Sollerin/common/LaunchSettings.h"
#include "platform/core/FileDescriptor.h"
#include "runtime/meeting_bridge/OfflineCall.h"

#include <QtEndian>
#include <sysexits.h>
#include <unistd.h>

using namespace sollerin;

namespace {

constexpr quint32 maxPacketBytes = 8 << 20;

int report(const Json& members, bool passed)
{
    return writeAll(STDOUT_FILENO, toLine(merged(members, {{"eventSource", "synthetic"}, {"canJoin", false}}))) &&
                   passed
               ? 0
               : 1;
}

// A call together with what its other seat has received.
struct ObservedCall {
    QStringList events;
    QByteArray audio;
    QByteArray frame;
    OfflineCall call{{[this](const QString& event) { events.append(event); },
                      [this](const QByteArray& samples) { audio.append(samples); },
                      [this](const QByteArray& pixels) { frame = pixels; }}};
};

int checkEngine()
{
    const QByteArray samples(960, '\x11');
    const QByteArray pixels(OfflineCall::frameBytes, '\x22');
    ObservedCall observed;
    const bool callback = observed.call.command("unmute") && observed.events == QStringList{"unmute"};
    const bool media = observed.call.sendAudio(samples) && observed.call.sendFrame(pixels) &&
                       observed.audio == samples && observed.frame == pixels;
    return report({{"sdk", sdkVersion}, {"callback", callback}, {"mediaInterfaces", media}}, callback && media);
}

int checkCall()
{
    const QByteArray samples(960, '\x11');
    ObservedCall observed;
    OfflineCall& call = observed.call;
    const bool startsMuted = !call.sendAudio(samples);
    const bool speaks = call.command("raise") && call.command("unmute") && call.sendAudio(samples);
    const bool resets = call.command("reset") && !call.sendAudio(samples) && observed.audio == samples;
    const bool leaves = call.command("leave") && !call.command("unmute");
    return report({{"startsMuted", startsMuted}, {"speaks", speaks}, {"resets", resets}, {"leaves", leaves}},
                  startsMuted && speaks && resets && leaves);
}

// Shares the slide on standard input, and writes what the other seat sees.
int receiveSlide()
{
    ObservedCall observed;
    const auto slide = readToEnd(STDIN_FILENO, OfflineCall::frameBytes);
    return slide && observed.call.sendFrame(*slide) && writeAll(STDOUT_FILENO, observed.frame) ? 0 : 1;
}

void writePacket(char kind, const QByteArray& payload)
{
    QByteArray header(5, kind);
    qToLittleEndian(static_cast<quint32>(payload.size()), header.data() + 1);
    writeAll(STDOUT_FILENO, header + payload);
}

// A packet is a kind byte, a 32-bit little-endian length and a payload. In come commands (C), audio (A) and video (V).
// Out goes the audio that the other seat heard (A), and then one state (S) for each packet.
int serveCall()
{
    OfflineCall call({.onAudio = [](const QByteArray& samples) { writePacket('A', samples); }});
    while (const auto header = readExactly(STDIN_FILENO, 5)) {
        const auto length = qFromLittleEndian<quint32>(header->data() + 1);
        const auto payload = length <= maxPacketBytes ? readExactly(STDIN_FILENO, length) : std::nullopt;
        if (!payload)
            return 1;
        const char kind = header->front();
        const bool accepted = kind == 'C'   ? call.command(QString::fromUtf8(*payload))
                              : kind == 'A' ? call.sendAudio(*payload)
                                            : kind == 'V' && call.sendFrame(*payload);
        writePacket('S', toBytes(merged(call.state(), {{"accepted", accepted}})));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    constexpr std::pair<std::string_view, int (*)()> commands[] = {{"--probe", checkEngine},
                                                                   {"--engine-check", checkEngine},
                                                                   {"--call-check", checkCall},
                                                                   {"--receive-slide", receiveSlide},
                                                                   {"--offline-call", serveCall}};
    for (const auto& [option, run] : commands) {
        if (argc == 2 && argv[1] == option)
            return run();
    }
    return EX_USAGE;
}
