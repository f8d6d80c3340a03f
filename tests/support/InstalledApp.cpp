/*
 * Starts the installed application for a test and works it from outside its process. The
 * constructor installs the wanted variant if needed, sets the test program's enrolment, launches
 * the application and waits for a sign of life. After that, requests go through its control
 * socket, while pressing and reading go through the accessibility tree. Both ways find the
 * application by the process identifier, so following a successor redirects them together. Two
 * free functions save a picture of the desktop and search the running processes.
 */
#include "tests/support/InstalledApp.h"

#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/UnixSocket.h"
#include "platform/security/Enrolment.h"
#include "platform/security/SocketPeer.h"

#include <QProcessEnvironment>
#include <QScreen>

#include <ranges>

namespace sollerin {
namespace {

// Nothing here measures speed: the limits only end a test that has failed.
constexpr auto patience = 120s;
constexpr auto messagePatience = 20s;
constexpr qsizetype maxReplyBytes = 65'536;

// Copies this program's whole environment into the command. Values that a caller sets afterwards
// replace the copied ones.
Command inOurEnvironment(const QString& executable, const QStringList& arguments)
{
    Command command{.executable = executable, .arguments = arguments, .errors = Command::Stream::inherited};
    const auto ours = QProcessEnvironment::systemEnvironment();
    for (const auto& name : ours.keys())
        command.environment[name] = ours.value(name);
    return command;
}

// Adds each child before its own descendants and leaves out the starting element. Children that
// cannot be read count as none. The order matters to press(), which goes through the list
// backwards.
void collect(const Element& element, Elements& all)
{
    for (const auto& child : element->children().value_or(Elements())) {
        all.push_back(child);
        collect(child, all);
    }
}

// Reading a whole window keeps the application busy, so it is given time in between.
bool pollUntil(const std::function<bool()>& condition, Seconds limit)
{
    // Starts out expired, so the first check happens at once.
    Deadline pause(0s);
    const auto whenDue = [&] {
        if (!pause.hasPassed())
            return false;
        const bool holds = condition();
        // The pause is counted from the end of a check, so a slow reading still leaves the
        // application 100 ms before the next.
        pause = Deadline(100ms);
        return holds;
    };
    return waitUntil(whenDue, limit);
}

} // namespace

InstalledApp::InstalledApp()
    : InstalledApp(Options())
{
}

InstalledApp::InstalledApp(const Options& options)
{
    // A practice-only bundle has true here: for full = false that equals !full and the bundle
    // stays, for full = true it differs and the other variant is installed.
    if (boolAt(Bundle(bundlePath()).info(), "SLPracticeOnly") != !options.full)
        install(options.full);
    // Both roles are cleared first, so that one left over from an earlier test cannot remain
    // beside the role asked for.
    for (const auto role : {ProgramRole::codex, ProgramRole::claude})
        EXPECT_TRUE(unenrol(role, executablePath()));
    if (const auto role = programRoleWords.parse(options.client)) {
        EXPECT_TRUE(enrol(*role, executablePath()));
    }

    auto command = inOurEnvironment(Bundle(bundlePath()).program("Sollerin"), options.arguments);
    for (const auto& [name, value] : options.environment)
        command.environment[name] = value;
    if (const auto& folders = options.folderInPlaceOf) {
        // The second "sh" in the arguments becomes $0, so $1 is the test's folder and $2 the one
        // it covers. After the shift, "$@" is the application with its arguments. The mount needs
        // the mapped root user, and the inner unshare then maps back to an ordinary one. If the
        // mount fails, the application does not start.
        const QString script =
            R"(mount --bind "$1" "$2" && shift 2 && exec unshare --map-user=1000 --map-group=1000 "$@")";
        command.arguments = QStringList{"--map-root-user", "--mount",         "sh", "-c", script, "sh", folders->first,
                                        folders->second,   command.executable} +
                            command.arguments;
        // Replaced last, because the arguments above still need the application's own path.
        command.executable = "/usr/bin/unshare";
    }
    process_.emplace(ChildProcess::launch(command).value());
    // This also holds with the folder in place: unshare and the shell's exec each replace the
    // program within the same process.
    pid_ = process_->pid();

    const bool withSocket = !options.full && options.localControls;
    const auto isUp = [&] { return withSocket ? !request("status").is_null() : !shownElements().empty(); };
    // An application that has ended stops the wait too, so an early crash does not use up the
    // whole limit. The next check tells the two outcomes apart.
    EXPECT_TRUE(pollUntil([&] { return !process_->isRunning() || isUp(); }, patience));
    EXPECT_TRUE(process_->isRunning()) << "the application ended at once";
}

QString InstalledApp::bundlePath()
{
    return folders::applications() + "/Sollerin.app";
}

void InstalledApp::install(bool full)
{
    auto command = inOurEnvironment(sourcePath("scripts/install"),
                                    full ? QStringList{"--no-build", "--full"} : QStringList{"--no-build"});
    command.environment["SOLLERIN_BUILD_FOLDER"] = buildPath(".");
    const auto result = runBounded(command, {.timeout = patience});
    ASSERT_TRUE(result && result->status == 0);
}

std::optional<QString> InstalledApp::instance() const
{
    const QDir folder(folders::privateRuntime());
    // Matches names of 16 characters before ".sock". Qt lists sockets only when system files are
    // asked for.
    for (const auto& name : folder.entryList({"????????????????.sock"}, QDir::System)) {
        const auto connection = connectTo(folder.filePath(name), SocketKind::stream);
        // Several sockets may lie in this folder, so the process at the other end decides which
        // one belongs to this application.
        if (const auto server = connection ? peerOfSocket(connection->get()) : std::nullopt;
            server && server->pid == pid_)
            return name.section('.', 0, 0);
    }
    return std::nullopt;
}

Json InstalledApp::request(const QString& action, const Json& params) const
{
    const auto id = instance();
    // Without an identifier the name becomes "none.sock", which instance() would not match, and a
    // failed connection gives null.
    const auto connection =
        connectTo(folders::privateRuntime() + '/' + id.value_or("none") + ".sock", SocketKind::stream);
    if (!connection || !writeAll(connection->get(), toLine(Json{{"action", action}, {"params", params}})))
        return nullptr;
    // Reads until the other side closes, so each connection serves one request.
    return parseJson(readToEnd(connection->get(), maxReplyBytes, Deadline(patience)).value_or("")).value_or(nullptr);
}

Elements InstalledApp::shownElements() const
{
    Elements all;
    // An application that cannot be reached yet gives an empty list, which callers that poll take
    // as a reason to try again.
    if (const auto application = accessibleApplication(pid_, messagePatience))
        collect(*application, all);
    return all;
}

Element InstalledApp::find(const QString& name) const
{
    const auto all = shownElements();
    const auto found = std::ranges::find_if(all, [&](const Element& element) { return element->label() == name; });
    return found == all.end() ? nullptr : *found;
}

bool InstalledApp::press(const QString& name) const
{
    // Reads the elements afresh on every attempt, because the windows may have changed since the
    // last one.
    const auto tryToPress = [&] {
        // Sheets come last, and their buttons are the ones that can be pressed.
        for (const auto& element : shownElements() | std::views::reverse) {
            // A state that cannot be read counts as disabled. Selecting is tried only when
            // pressing fails.
            if (element->label() == name && element->state().value_or(AccessState{.enabled = false}).enabled &&
                (element->press() || element->select()))
                return true;
        }
        return false;
    };
    if (pollUntil(tryToPress, 60s))
        return true;
    ADD_FAILURE() << "Cannot press " << name.toStdString() << " among:\n" << shownText().toStdString();
    return false;
}

QString InstalledApp::shownText() const
{
    QStringList lines;
    for (const auto& element : shownElements())
        lines << element->label().value_or("") << element->value().value_or("");
    // Missing captions and values were added as empty strings and are dropped here.
    lines.removeAll(QString());
    return lines.join('\n');
}

bool InstalledApp::shows(const QString& words, Seconds limit) const
{
    return pollUntil([&] { return shownText().contains(words); }, limit);
}

void saveScreenshot(const QString& name)
{
    // Windows of this process are drawn only while its run loop turns.
    const Deadline drawn(200ms);
    EXPECT_TRUE(waitUntil([&] { return drawn.hasPassed(); }));
    QDir().mkpath(buildPath("screenshots"));
    // Window 0 stands for the whole screen, so other programs' windows are in the picture too.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(buildPath("screenshots/" + name + ".png")));
}

std::vector<pid_t> processesWith(const QByteArray& words)
{
    std::vector<pid_t> found;
    // Process folders in /proc are named by number; the pattern leaves out the other entries.
    for (const QString& entry : QDir("/proc").entryList({"[0-9]*"})) {
        // Arguments are separated by zero bytes there, not by spaces, so words that span two
        // arguments do not match. A process that has ended meanwhile reads as empty.
        if (readFile("/proc/" + entry + "/cmdline", 65'536).value_or(QByteArray()).contains(words))
            found.push_back(entry.toInt());
    }
    return found;
}

} // namespace sollerin
