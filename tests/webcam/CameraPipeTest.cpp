#include "Sollerin/video/CameraPipe.h"
#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "tests/support/main/Testing.h"
#include "tests/support/webcam/WebcamFixture.h"

#include <QDir>

using namespace sollerin;

namespace {

// The application under test, installed with a stand-in script for its camera link. Whether the webcam components are
// installed is decided once for each process, so there is one installation, and each test begins with an empty folder
// for the script's notes.
struct StandInLink : testing::Test {
    static inline const QTemporaryDir notes;

    static void SetUpTestSuite()
    {
        static const QString app = [] {
            const QTemporaryDir scripts;
            writeTestScript(scripts.filePath("link"), script());
            const QString path = folders::applications() + "/Sollerin.app";
            installWebcamBundle(path, {{"SollerinCameraLink", scripts.filePath("link")}});
            return path;
        }();
        Bundle::adopt(app);
    }
    static void TearDownTestSuite() { Bundle::adopt(buildPath("Sollerin.app")); }
    void SetUp() override
    {
        for (const QString& name : QDir(notes.path()).entryList(QDir::Files))
            QFile::remove(notes.filePath(name));
    }

    // Like the real link it ignores SIGPIPE. Once its input has ended, it prints one more line and notes what the
    // write said. It runs in a session of its own, so that the end which the pipe gives the link after the stop
    // cannot come before the note, however slow the machine.
    static QByteArray script()
    {
        return "cd '" + notes.path().toUtf8() +
               "' && exec /usr/bin/setsid -w /bin/sh -c '"
               "trap \"\" PIPE; touch started; cat >/dev/null; /bin/echo LIVE 2>written.new; mv written.new written'";
    }

    static bool exists(const QString& name) { return QFile::exists(notes.filePath(name)); }
    static QByteArray noted(const QString& name)
    {
        QFile file(notes.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(StandInLink, WhatTheLinkPrintsAfterTheStopMeetsAClosedPipe)
{
    CameraPipe pipe;
    ASSERT_TRUE(pipe.start());
    ASSERT_TRUE(waitUntil([] { return exists("started"); }));
    pipe.stop();
    ASSERT_TRUE(waitUntil([] { return exists("written"); }));
    EXPECT_THAT(noted("written").toStdString(), testing::HasSubstr("Broken pipe"))
        << "nobody reads what the link prints";
}
