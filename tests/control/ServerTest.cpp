/*
 * Tests the local control channel from the request line up to the running server. Request parsing,
 * reply writing and the recognition of a peer process are taken by themselves; the ServerTest
 * fixture starts a real server on a Unix socket in this same process and talks to it as a client.
 * The server needs the main loop to accept connections and run requests, so answers arrive while a
 * wait turns it, and several tests hold it still to fix the order of events.
 */
#include "Sollerin/control/LocalControlServer.h"

#include "Sollerin/control/ControlWire.h"
#include "platform/core/Bundle.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/Folders.h"
#include "platform/core/UnixSocket.h"
#include "platform/security/Enrolment.h"
#include "tests/control/Peers.h"
#include "tests/support/main/Testing.h"

#include <QTemporaryDir>

#include <cstring>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sollerin {
namespace {

// Joined as text and not serialized, so a test can slip in broken JSON or a further member after
// the params.
QByteArray line(const QByteArray& params, const QByteArray& action = "status")
{
    return R"({"action":")" + action + R"(","params":)" + params + "}\n";
}

// The request object and the params object add two levels, so 30 lists make 32 and 31 make 33.
QByteArray nested(int lists)
{
    return line(R"({"a":)" + QByteArray(lists, '[') + QByteArray(lists, ']') + '}');
}

// The length counts the whole line with its newline: the filler is what remains after the frame
// around an empty value.
QByteArray ofLength(qsizetype bytes)
{
    return line(R"({"a":")" + QByteArray(bytes - line(R"({"a":""})").size(), 'x') + "\"}");
}

TEST(ControlWire, AcceptsExactlyOneUnambiguousLine)
{
    for (const auto& good :
         {line("{}"), ofLength(16'384), nested(30), line(R"({"a":{"k":1},"b":{"k":"k"},"c":["k","k"]})")})
        EXPECT_TRUE(parseControlRequest(good)) << good.left(80).toStdString();

    const QByteArray bad[] = {
        "",
        ofLength(16'385),
        nested(31),
        line("{}") + line("{}"),
        line("{}").chopped(1),
        line("{}", ""),
        line("[]"),
        line("null"),
        line(R"({},"more":1)"),
        line(R"({"k":1,"\u006b":2})"),
        line(R"({"k":[1,]})"),
        line("{\"k\":\"\xff\"}"),
        line(QByteArray("{}\0", 3)),
    };
    for (const auto& request : bad)
        EXPECT_FALSE(parseControlRequest(request)) << request.left(80).toStdString();
}

TEST(ControlWire, ReplacesRepliesThatCannotBeSent)
{
    const QByteArray replaced = "{\"ok\":false,\"error\":\"invalid_response\"}\n";
    // The frame takes 9 bytes with its newline, so 65,527 letters make exactly 65,536, the longest
    // line sent; one more is replaced.
    EXPECT_EQ(controlReplyLine({{"a", std::string(65'527, 'x')}}).size(), 65'536);
    EXPECT_EQ(controlReplyLine({{"a", std::string(65'528, 'x')}}), replaced);
    EXPECT_EQ(controlReplyLine({{"a", {{"b", NAN}}}}), replaced);
    EXPECT_EQ(controlReplyLine({{"a", Json::binary({1})}}), replaced);
}

TEST(DeviceStartPeer, TakesOnlyTheFourCommandLines)
{
    using enum DeviceStartPeer::Session;
    // The order of the arguments matters: an option before the script, or the instance after mcp,
    // is refused. The trailing space in the last row splits into an empty fourth argument, which
    // is refused too.
    const std::pair<QByteArray, std::optional<DeviceStartPeer::Session>> cases[] = {
        {"/node /app.mjs mcp", standard},
        {"/node /app.mjs --instance ab mcp", standard},
        {"/node /app.mjs mcp --delegated", delegated},
        {"/node /app.mjs --instance ab mcp --delegated", delegated},
        {"node /app.mjs mcp", {}},
        {"/node --inspect /app.mjs mcp", {}},
        {"/node /app.mjs --instance cd mcp", {}},
        {"/node /app.mjs mcp --instance ab", {}},
        {"/node /app.mjs mcp ", {}},
    };
    for (const auto& [command, session] : cases)
        EXPECT_EQ(DeviceStartPeer::sessionOf(command.split(' '), "/node", "/app.mjs", "ab"), session) << command.data();
}

TEST(DeviceStartPeer, StillRunsOnlyAsTheSameLaunchUnderTheSameParent)
{
    const QTemporaryDir folder;
    const QString node = folder.filePath("node");
    // A copy of sleep plays the enrolled node, and this test process plays the codex that launched
    // it.
    QFile::copy("/bin/sleep", node);
    ASSERT_TRUE(enrol(ProgramRole::node, node));
    ASSERT_TRUE(enrol(ProgramRole::codex, executablePath()));
    auto tool = ChildProcess::launch({.executable = node, .arguments = {"600"}});
    const auto reading = *ProcessReading::of(tool->pid());
    const DeviceStartPeer peer{.pid = reading.pid,
                               .seconds = reading.seconds,
                               .micros = reading.micros,
                               .client = "codex",
                               .standard = true,
                               .launchParent = ProcessReading::of(getpid())};

    EXPECT_TRUE(peer.stillRunning("codex"));
    EXPECT_FALSE(peer.stillRunning("claude"));
    // Each copy from here on changes one field of the peer, so a refusal can be put down to that
    // field.
    auto delegated = peer;
    delegated.standard = false;
    EXPECT_FALSE(delegated.stillRunning("codex"));
    auto underAnotherParent = peer;
    ++underAnotherParent.launchParent->seconds;
    EXPECT_FALSE(underAnotherParent.stillRunning("codex")) << "a parent that started again under the same number";
    auto restarted = peer;
    ++restarted.micros;
    EXPECT_FALSE(restarted.stillRunning("codex"));

    tool->kill();
    EXPECT_TRUE(waitUntil([&] { return !peer.stillRunning("codex"); }));
    unenrol(ProgramRole::node);
    unenrol(ProgramRole::codex);
}

class ServerTest : public testing::Test {
protected:
    // The reply tells whether a verified peer was known while the handler ran, and handled counts
    // the requests that got this far.
    void SetUp() override
    {
        ASSERT_TRUE(server.start([this](const QString&, const Json&) {
            ++handled;
            return succeed({{"verified", server.handoffPeer().has_value()}});
        }));
    }

    QString path() const { return folders::privateRuntime() + '/' + *server.id() + ".sock"; }

    FileDescriptor send(const QByteArray& bytes) const
    {
        // The kernel completes a connection to a listening socket before the server accepts it, so
        // this needs no turn of the main loop.
        auto connection = *connectTo(path(), SocketKind::stream);
        writeAll(connection.get(), bytes);
        setNonBlocking(connection.get());
        return connection;
    }

    // All that arrives until the server closes the connection.
    static QByteArray answerOn(const FileDescriptor& connection)
    {
        QByteArray answer;
        EXPECT_TRUE(waitUntil([&] {
            // No value keeps the wait going; an empty value is taken as the end of the stream.
            const auto bytes = readSome(connection.get());
            answer += bytes.value_or("");
            return bytes && bytes->isEmpty();
        }));
        return answer;
    }

    Json ask(const QByteArray& bytes) const { return parseJson(answerOn(send(bytes))).value_or(Json()); }

    // Shared with the verifier, which holds its own pointer, so a test can swap the peer while the
    // server runs. It must be declared before the server, whose initializer copies it.
    std::shared_ptr<std::optional<DeviceStartPeer>> peer = std::make_shared<std::optional<DeviceStartPeer>>(codexPeer);
    bool connectionsStayBlocking = false;
    LocalControlServer server{
        [peer = peer](int, pid_t writer, const QString&) { return writer == getpid() ? *peer : std::nullopt; },
        {.setNonBlocking = [this](int connection) { return !connectionsStayBlocking && setNonBlocking(connection); }}};
    int handled = 0;
};

TEST_F(ServerTest, VerifiesOnlyTheActionsThatNeedAPeer)
{
    // Params matter as well as the action: control_peer goes unverified when a member is added,
    // and signals_configure is verified with modelLabel but not with empty params.
    const std::pair<QByteArray, bool> cases[] = {
        {line("{}"), false},
        {line("{}", "control_peer"), true},
        {line(R"({"x":1})", "control_peer"), false},
        {line("{}", "signals_configure"), false},
        {line(R"({"modelLabel":null})", "signals_configure"), true},
        {line("{}", "face_anything"), true},
        {line("{}", "screen_click"), true},
        {line("{}", "screen_open"), false},
    };
    for (const auto& [request, verified] : cases)
        EXPECT_EQ(boolAt(ask(request), "verified"), verified) << request.data();
    EXPECT_FALSE(server.handoffPeer());

    peer->reset();
    EXPECT_EQ(boolAt(ask(line("{}", "control_peer")), "verified"), false);
    EXPECT_EQ(errorOf(ask(line("{}", "devices_review"))), "denied");
}

// Runs `work` in a forked copy of this process and turns the main loop until it ends. Answers its exit status.
int inChild(const std::function<int()>& work)
{
    const pid_t child = fork();
    // _exit skips the cleanup that belongs to the parent, such as exit handlers and buffered
    // output.
    if (child == 0)
        _exit(work());
    int status = -1;
    // The wait must not block: the server runs in this process and has to be able to serve the
    // child while it works.
    EXPECT_TRUE(waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ServerTest, TrustsOnlyARequestThatTheConnectingProcessWroteAlone)
{
    const auto request = line("{}", "control_peer");
    // Connected by this process but written by the child, so the process that connected is not the
    // writer.
    const auto byChild = *connectTo(path(), SocketKind::stream);
    ASSERT_EQ(inChild([&] { return writeAll(byChild.get(), request) ? 0 : 1; }), 0);
    setNonBlocking(byChild.get());
    EXPECT_EQ(boolAt(*parseJson(answerOn(byChild)), "verified"), false) << "connect, fork, write";

    const auto shared = *connectTo(path(), SocketKind::stream);
    writeAll(shared.get(), request.first(10));
    ASSERT_EQ(inChild([&] { return writeAll(shared.get(), request.sliced(10)) ? 0 : 1; }), 0);
    setNonBlocking(shared.get());
    EXPECT_EQ(boolAt(*parseJson(answerOn(shared)), "verified"), false) << "one line, two writers";

    EXPECT_EQ(boolAt(ask(request), "verified"), true);
}

TEST_F(ServerTest, ClosesAConnectionOfAnotherUserUnanswered)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can connect as another user";
    const QByteArray file = QFile::encodeName(path());
    const auto request = line("{}");
    // The folder admits nobody else, so the files are reached as root and the connection is made as "nobody".
    const int status = inChild([&] {
        // Switching the effective user also switches the user for file access, so that one is set
        // back to root while the connection carries user 65534. Exit status 2 means that the
        // switch failed, 3 that the connection did, and 1 that an answer came or the server did
        // not close within a minute.
        sockaddr_un address{.sun_family = AF_UNIX};
        std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
        const int connection = socket(AF_UNIX, SOCK_STREAM, 0);
        // setfsuid answers the former value, so the second call shows whether the first took hold.
        if (seteuid(65534) != 0 || (setfsuid(0), setfsuid(0)) != 0)
            return 2;
        if (connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return 3;
        write(connection, request.constData(), size_t(request.size()));
        pollfd closed{connection, POLLIN, 0};
        char byte = 0;
        // Closed with the request unread, which some kernels report as a reset.
        return poll(&closed, 1, 60'000) == 1 && read(connection, &byte, 1) <= 0 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(handled, 0);
}

TEST_F(ServerTest, RefusesSlowHalfClosedOversizedAndSurplusConnections)
{
    // Closing the writing side ends the request before its newline; the other direction stays
    // open, so the refusal can still be read.
    const auto halfClosed = send("{");
    shutdown(halfClosed.get(), SHUT_WR);
    EXPECT_EQ(errorOf(*parseJson(answerOn(halfClosed))), "invalid");
    EXPECT_EQ(errorOf(ask(ofLength(16'385))), "invalid");

    // All five wait in the backlog until the main thread turns, so they are accepted together.
    const std::array silent{send(""), send(""), send(""), send("")};
    // Four silent connections take up the places, so the fifth is closed without an answer
    // although its request is complete.
    EXPECT_EQ(answerOn(send(line("{}"))), "");
    for (const auto& connection : silent)
        EXPECT_EQ(errorOf(*parseJson(answerOn(connection))), "invalid");
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(succeeded(ask(line("{}"))));
}

TEST_F(ServerTest, ClosesAConnectionThatStaysBlockingUnanswered)
{
    connectionsStayBlocking = true;
    EXPECT_EQ(answerOn(send(line("{}"))), "");
    EXPECT_EQ(handled, 0);

    connectionsStayBlocking = false;
    EXPECT_TRUE(succeeded(ask(line("{}"))));
}

TEST_F(ServerTest, NeverRunsALateOrStoppedRequest)
{
    const auto late = send("");
    drainMainLoop();
    writeAll(late.get(), line("{}"));
    // The main thread stays busy until the server has given the request up.
    ASSERT_TRUE(waitUntilReadable(late.get(), Deadline(60s)));
    // Whatever was queued for the main thread while it was blocked gets its chance to run here,
    // and must not reach the handler.
    drainMainLoop();
    EXPECT_EQ(answerOn(late), "");

    const auto stopped = send("");
    drainMainLoop();
    writeAll(stopped.get(), line("{}"));
    // Kept because the restarted server has another id and so another path.
    const auto firstPath = path();
    EXPECT_EQ(server.start({}).error(), LocalControlServer::Failure::running);
    server.stop();
    SetUp();
    EXPECT_EQ(answerOn(stopped), "");
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(QFileInfo::exists(firstPath));
}

TEST_F(ServerTest, HandsZoomActionsOfStandardSessionsToTheirOwnHandler)
{
    const auto request = line("{}", "zoom_self_mic_status");
    EXPECT_EQ(errorOf(ask(request)), "unavailable");

    server.zoomSelfMic = [](auto, auto, auto, auto, const auto& reply) {
        // Only the first reply goes out; the second must be ignored.
        reply(succeed());
        reply(refuse(Refusal::stale));
    };
    EXPECT_EQ(ask(request), succeed());
    *peer = delegatedPeer;
    EXPECT_EQ(errorOf(ask(request)), "denied");
    peer->reset();
    EXPECT_EQ(errorOf(ask(request)), "denied");

    *peer = codexPeer;
    std::function<void(Reply)> kept;
    server.zoomSelfMic = [&](auto, auto, auto, auto, auto reply) { kept = std::move(reply); };
    EXPECT_EQ(answerOn(send(request)), "") << "a handler that never answers is not waited for";
    ASSERT_TRUE(kept);
    // The connection is already closed, so this late call must be tolerated without effect.
    kept(succeed());
    EXPECT_EQ(handled, 0);
}

TEST(LocalControlServer, KeepsItsSocketPrivateAndReachableUnderAnyUmask)
{
    // This umask alone would leave a new socket file with mode 0400, and connecting needs write
    // permission, so the server has to set 0600 itself.
    const mode_t previous = umask(0377);
    LocalControlServer server{[](int, pid_t, const QString&) { return std::nullopt; }};
    const auto started = server.start([](const QString&, const Json&) { return succeed(); });
    // Put back before an assertion can leave the test, or later tests would inherit it.
    umask(previous);
    ASSERT_TRUE(started);

    const auto path = folders::privateRuntime() + '/' + *server.id() + ".sock";
    struct stat status {};
    ASSERT_EQ(lstat(QFile::encodeName(path), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_TRUE(connectTo(path, SocketKind::stream)) << "the owner can still connect";
}

// Asks the kernel for the path, since a server that fails to start gives no id to build it from.
QString boundPath(int socket)
{
    sockaddr_un address{};
    socklen_t length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return QFile::decodeName(address.sun_path);
}

std::optional<ino_t> inodeAt(const QString& path)
{
    struct stat status {};
    return lstat(QFile::encodeName(path), &status) == 0 ? std::optional(status.st_ino) : std::nullopt;
}

TEST(LocalControlServer, AfterAFailedStartRemovesItsSocketFileButNotOneMadeMeanwhile)
{
    for (const bool replaced : {false, true}) {
        QString path;
        FileDescriptor other;
        std::optional<ino_t> otherFile;
        LocalControlServer server{[](int, pid_t, const QString&) { return std::nullopt; },
                                  {.listen = [&](int listener) {
                                      // The socket is already bound here, so its file exists, and
                                      // the false returned below makes the start fail. In the
                                      // replaced round, another socket takes over the same path
                                      // first.
                                      path = boundPath(listener);
                                      if (replaced) {
                                          QFile::remove(path);
                                          other = *bindAt(path, SocketKind::stream);
                                          otherFile = inodeAt(path);
                                      }
                                      return false;
                                  }}};
        EXPECT_EQ(server.start([](const QString&, const Json&) { return succeed(); }),
                  std::unexpected(LocalControlServer::Failure::socket));
        EXPECT_FALSE(server.id());
        ASSERT_FALSE(path.isEmpty());
        if (replaced) {
            // Without this, two missing inodes would compare equal and pass.
            ASSERT_TRUE(otherFile);
            EXPECT_EQ(inodeAt(path), otherFile) << "another instance's socket stays";
            QFile::remove(path);
        } else {
            EXPECT_FALSE(inodeAt(path));
        }
    }
}

} // namespace
} // namespace sollerin
