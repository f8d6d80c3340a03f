/*
 * Gives the commands their exit statuses and writes their bytes and UTF-8 lines straight to the
 * process's file descriptors.
 */
#pragma once

#include "platform/core/FileDescriptor.h"

#include <QString>
#include <unistd.h>

namespace sollerin {

// The exit statuses of the one-shot commands.
namespace exitStatus {
constexpr int success = 0;
constexpr int deviceCheckFailed = 1;
constexpr int checkFailed = 3;
constexpr int wrongRenderer = 4;
constexpr int frameFailed = 5;
constexpr int kitMissing = 6;
constexpr int boundaryCheckFailed = 7;
constexpr int screenCheckFailed = 8;
constexpr int usage = 64;
constexpr int noDisplay = 69;
} // namespace exitStatus

// Answers whether the write succeeded, which renderFrames and rehearse turn into their status; the
// line helpers below drop it.
inline bool printBytes(QByteArrayView bytes)
{
    return writeAll(STDOUT_FILENO, bytes);
}
inline void printLine(const QString& line)
{
    printBytes(line.toUtf8() + '\n');
}
inline void printError(const QString& line)
{
    writeAll(STDERR_FILENO, line.toUtf8() + '\n');
}

} // namespace sollerin
