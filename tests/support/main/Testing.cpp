/*
 * Sets up and runs the test process, and gives tests their helpers for waiting, paths and files.
 * The waits turn the event loop of the application that runTests creates, so they belong inside a
 * test.
 */
#include "tests/support/main/Testing.h"

#include "platform/core/Bundle.h"

#include <QApplication>
#include <QDir>
#include <csignal>
#include <thread>

void PrintTo(const QString& text, std::ostream* stream)
{
    *stream << '"' << text.toStdString() << '"';
}

// Prints only the first 400 bytes, so two long values that differ further on look alike in a
// failure message.
void PrintTo(const QByteArray& bytes, std::ostream* stream)
{
    *stream << testing::PrintToString(bytes.left(400).toStdString());
}

namespace sollerin {

bool waitUntil(const std::function<bool()>& condition, Seconds limit)
{
    const Deadline deadline(limit);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of zero.
    while (!condition()) {
        if (deadline.hasPassed())
            return false;
        std::this_thread::sleep_for(1ms);
        drainMainLoop();
    }
    return true;
}

void drainMainLoop()
{
    QCoreApplication::processEvents();
    // Outside a running event loop, processEvents leaves objects given to deleteLater alone, so
    // their deletion has to be asked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString sourcePath(const QString& relativePath)
{
    return SOURCE_FOLDER "/" + relativePath;
}

QString buildPath(const QString& relativePath)
{
    return QDir::cleanPath(executablePath() + "/../../../" + relativePath);
}

void writeTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed assertion returns from this function only; the caller carries on without the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void writeTestScript(const QString& path, const QByteArray& body)
{
    writeTestFile(path, "#!/bin/sh\n" + body + '\n');
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int runTests(int argc, char** argv)
{
    // Writing to a pipe whose reader has gone then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleMock(&argc, argv);
    Bundle::adopt(buildPath("Sollerin.app"));
    // Qt needs this attribute set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int status = RUN_ALL_TESTS();
    drainMainLoop();
    return status;
}

} // namespace sollerin
