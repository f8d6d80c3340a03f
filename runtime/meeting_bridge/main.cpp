// Our stand-in for the meeting SDK's bridge. It holds offline calls only, and says that it cannot join a real one.

#include "Sollerin/common/LaunchSettings.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/Json.h"
#include "runtime/meeting_bridge/OfflineCall.h"

#include <sysexits.h>
#include <unistd.h>

using namespace sollerin;

namespace {

int report(const Json& members, bool passed)
{
    // The line is written before passed is looked at, so a failed check still prints which of its
    // parts failed. Status 0 needs both the write and the pass.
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
    // Declared last, so that the buffers its callbacks fill exist before it and outlive it. The
    // callbacks hold this, so an ObservedCall must stay where it was made: a copy's call would
    // still fill the original. Audio adds up over calls, while a frame replaces the one before.
    OfflineCall call{{[this](const QString& event) { events.append(event); },
                      [this](const QByteArray& samples) { audio.append(samples); },
                      [this](const QByteArray& pixels) { frame = pixels; }}};
};

int checkEngine()
{
    const QByteArray samples(960, '\x11');
    const QByteArray pixels(OfflineCall::frameBytes, '\x22');
    ObservedCall observed;
    const bool callback = observed.call.command("raise") && observed.call.command("unmute") &&
                          observed.events == QStringList{"raise", "unmute"};
    const bool media = observed.call.sendAudio(samples) && observed.call.sendFrame(pixels) &&
                       observed.audio == samples && observed.frame == pixels;
    return report({{"sdk", sdkVersion}, {"callback", callback}, {"mediaInterfaces", media}}, callback && media);
}

int checkCall()
{
    const QByteArray samples(960, '\x11');
    ObservedCall observed;
    OfflineCall& call = observed.call;
    // Each step starts from the state that the one before it left, so these lines cannot be
    // reordered.
    const bool startsMuted = !call.sendAudio(samples);
    const bool speaks = call.command("raise") && call.command("unmute") && call.sendAudio(samples);
    // Equality with a single block of 960 bytes shows that neither the muted attempt at the start
    // nor the one after the reset was heard.
    const bool resets = call.command("reset") && !call.sendAudio(samples) && observed.audio == samples;
    const bool leaves = call.command("leave") && !call.command("unmute");
    return report({{"startsMuted", startsMuted}, {"speaks", speaks}, {"resets", resets}, {"leaves", leaves}},
                  startsMuted && speaks && resets && leaves);
}

// Shares the slide on standard input, and writes what the other seat sees.
int receiveSlide()
{
    ObservedCall observed;
    // Input shorter than 640 × 360 × 4 = 921,600 bytes ends in status 1, because sendFrame takes
    // only a whole frame.
    const auto slide = readToEnd(STDIN_FILENO, OfflineCall::frameBytes);
    return slide && observed.call.sendFrame(*slide) && writeAll(STDOUT_FILENO, observed.frame) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    constexpr std::pair<std::string_view, int (*)()> commands[] = {{"--probe", checkEngine},
                                                                   {"--engine-check", checkEngine},
                                                                   {"--call-check", checkCall},
                                                                   {"--receive-slide", receiveSlide}};
    for (const auto& [option, run] : commands) {
        // The count is tested first, so argv[1] is there to compare. The option is a string_view,
        // which compares text and not pointers.
        if (argc == 2 && argv[1] == option)
            return run();
    }
    return EX_USAGE;
}
