/*
 * Drives the client process over its pipes, one JSON line out and one line of state back for each
 * request. An answer shows only that the client has changed its own state, so joining and leaving
 * then poll the audio routes until the effect is seen there. Sound travels in WAV files in a
 * temporary folder, and only their paths go through the pipe.
 */
#include "tests/support/zoom/MeetingClient.h"

#include "Sollerin/audio/BlackHoleRoutes.h"
#include "platform/access/Accessible.h"
#include "platform/core/PrivateFiles.h"
#include "platform/security/Enrolment.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

constexpr auto patience = 60s;

ChildProcess launchEnrolled()
{
    // What runs is the path that enrolment returns, not the build's path.
    Command command{.executable = enrol(ProgramRole::zoom, buildPath("tools/meeting-client")).value().path,
                    .environment = {{"LANG", "C.UTF-8"}},
                    .input = Command::Stream::pipe,
                    .output = Command::Stream::pipe};
    return ChildProcess::launch(command.grantDesktop()).value();
}

bool routesAreClear()
{
    return textAt(BlackHoleRoutes::callEvidence(), "routeUse") == "clear";
}

} // namespace

MeetingClient::MeetingClient()
    : process_(launchEnrolled())
{
    EXPECT_TRUE(waitUntil([this] {
        const auto application = accessibleApplication(process_.pid(), patience);
        // The client registers its application before it makes a window, so an application without
        // children is not ready yet. A failed read counts as empty and is tried again.
        return application && !(*application)->children().value_or(Elements()).empty() && routesAreClear();
    }));
}

MeetingClient::~MeetingClient()
{
    // No request to leave is sent, as a client stopped by "hang" could not answer it.
    process_.kill();
    process_.wait(patience);
    EXPECT_TRUE(waitUntil(routesAreClear));
}

Json MeetingClient::change(const Json& members)
{
    writeAll(process_.input.get(), toLine(members));
    QByteArray line;
    // Reading single bytes takes nothing beyond the newline. The deadline is renewed for each
    // byte, and a client that ends without answering yields a null Json.
    while (const auto byte =
               line.endsWith('\n') ? std::nullopt : readExactly(process_.output.get(), 1, Deadline(patience)))
        line += *byte;
    return parseJson(line).value_or(nullptr);
}

void MeetingClient::joinOnThePair(const Json& members)
{
    // The devices are chosen before the meeting starts, so the client does not switch during the
    // call.
    change(merged({{"microphone", "BlackHole 2ch"}, {"speaker", "BlackHole 16ch"}}, members));
    joinMeeting();
}

void MeetingClient::joinMeeting()
{
    change({{"meeting", true}});
    EXPECT_TRUE(waitUntil([] {
        const auto routes = BlackHoleRoutes::current();
        return routes && routes->verifiedZoomDuplexPeer();
    }));
}

void MeetingClient::leaveMeeting()
{
    change({{"meeting", false}});
    EXPECT_TRUE(waitUntil(routesAreClear));
}

void MeetingClient::say(const Wav& speech)
{
    writeTestFile(folder_.filePath("say.wav"), speech.encode());
    change({{"say", folder_.filePath("say.wav")}});
}

const std::vector<float>& MeetingClient::heard()
{
    // The client closes the file before it answers, so it is complete when read.
    change({{"save", folder_.filePath("heard.wav")}});
    // New samples are appended to those of earlier calls; an unreadable file adds none.
    if (const auto recording = Wav::decode(readFile(folder_.filePath("heard.wav"), 1 << 26).value_or("")))
        std::ranges::copy(floatsFromPcm(recording->samples), std::back_inserter(heard_));
    return heard_;
}

} // namespace sollerin
