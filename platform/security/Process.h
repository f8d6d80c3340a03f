#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>

#include <optional>
#include <sys/types.h>
#include <vector>

namespace sollerin {

// One launch of a process of the current user. A reused process id never equals an earlier launch.
struct ProcessLaunch {
    pid_t pid = 0;
    // The start time since 1970.
    quint64 seconds = 0;
    quint64 micros = 0;

    static std::optional<ProcessLaunch> of(pid_t pid);

    bool operator==(const ProcessLaunch&) const = default;
};

// What the kernel says of a running process of the current user at one moment. Whatever is learnt about the process
// afterwards belongs to this reading only if the reading is still `current` then. Safe on any thread.
struct ProcessReading {
    pid_t pid = 0;
    pid_t parent = 0;
    quint64 seconds = 0;
    quint64 micros = 0;
    QString path;

    // Nothing for the init process, a process that has ended and a process of another user.
    static std::optional<ProcessReading> of(pid_t pid);
    // The user's processes that run one of these programs.
    static std::vector<ProcessReading> running(const QStringList& paths);

    ProcessLaunch launch() const { return {pid, seconds, micros}; }
    // A fresh reading of the process equals this one.
    bool current() const;

    // The digest of the program that really runs, whatever lies at `path` by now.
    std::optional<QByteArray> executableDigest() const;
    std::optional<QByteArrayList> arguments() const;
    // False when the process was started with a variable that loads foreign code into it, or when that is unknown.
    bool hasPlainEnvironment() const;
    // 32 bytes that name this launch and no other, also across restarts of the machine.
    QByteArray generation() const;

    bool operator==(const ProcessReading&) const = default;
};

} // namespace sollerin
