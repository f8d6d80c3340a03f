#pragma once

#include "platform/access/Accessible.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/Json.h"
#include "tests/support/main/Testing.h"

namespace sollerin {

// The application as a user has it: installed by scripts/install into the test desktop's home, sealed, and running.
// The test program itself is enrolled as the assistant, so an `Assistant` that it starts is a verified peer.
//
//     InstalledApp app;
//     Assistant codex;
//     EXPECT_TRUE(succeeded(codex.call("mac_handover", {{"action", "request"}})));
//     ASSERT_TRUE(app.press("Hand over"));
//
// Settings and permissions are the test's own (`Defaults::standard()`, `storePermission`): set them first.
class InstalledApp {
public:
    struct Options {
        QStringList arguments;
        // The role in which the test program is enrolled; empty for none.
        QString client = "codex";
        // The full variant, which has a launcher and no control socket.
        bool full = false;
        // False when the control socket is expected to stay shut, so that a shown window is enough.
        bool localControls = true;
        std::map<QString, QString> environment;
        // A folder of the test's that the application sees in place of one of the system's. The application then runs
        // in a namespace from which it cannot verify an assistant.
        std::optional<std::pair<QString, QString>> folderInPlaceOf;
    };

    // Returns once the control socket answers, or, without one, once a window is shown.
    InstalledApp();
    explicit InstalledApp(const Options& options);

    static QString bundlePath();
    // Replaces whatever is installed. The constructor calls it only when nothing of its variant is.
    static void install(bool full = false);

    ChildProcess& process() { return *process_; }
    // Turns to the process that has taken this one's place.
    void follow(pid_t successor) { pid_ = successor; }
    // The control socket's identifier, once the application has one.
    std::optional<QString> instance() const;
    // One request straight to the socket, as an unverified process; null without a reply.
    Json request(const QString& action, const Json& params = Json::object()) const;

    // The windows are read and worked through accessibility, and each of these waits for what it needs. A name is a
    // control's whole accessible name, which is its caption unless it was given another.
    [[nodiscard]] bool press(const QString& name) const;
    // Some window title or text contains these words.
    [[nodiscard]] bool shows(const QString& words, Seconds limit = 60s) const;
    // Every shown caption and text at this moment, one to a line.
    QString shownText() const;
    // The shown control with that name, if there is one at this moment.
    Element find(const QString& name) const;

private:
    Elements shownElements() const;

    std::optional<ChildProcess> process_;
    pid_t pid_ = 0;
};

// The processes whose command line contains these bytes. The test desktop has a process namespace of its own, so these
// are all processes that it started.
std::vector<pid_t> processesWith(const QByteArray& words);

// Saves the whole desktop as "screenshots/NAME.png" in the build folder, for a person to look at.
void saveScreenshot(const QString& name);

} // namespace sollerin
