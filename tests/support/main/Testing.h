#pragma once

#include "platform/core/Clock.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>

void PrintTo(const QString& text, std::ostream* stream);
void PrintTo(const QByteArray& bytes, std::ostream* stream);

namespace sollerin {

// Turns the main run loop until the condition holds. The limit is only there to end a failing test.
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition, Seconds limit = 60s);
// Runs what is already posted to the main run loop.
void drainMainLoop();

// Paths below the checkout and below the build folder ("tools/NAME", "Sollerin.app").
QString sourcePath(const QString& relativePath);
QString buildPath(const QString& relativePath);

// Both make missing folders. The script is a program for /bin/sh.
void writeTestFile(const QString& path, const QByteArray& bytes);
void writeTestScript(const QString& path, const QByteArray& body);

// Adopts the build's bundle and runs the tests under a QApplication.
int runTests(int argc, char** argv);

} // namespace sollerin
