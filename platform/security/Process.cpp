/*
 * Reads facts about the current user's processes out of /proc. Both `of` functions go through
 * `readWithoutPath`, which checks the owner and takes the parent and start time from the stat
 * file; only a ProcessReading adds the program's path. Digest, arguments and environment are
 * fetched later by process id alone, and an id can pass to another process in between. A caller
 * therefore asks for them first and calls `current` afterwards.
 */
#include "platform/security/Process.h"

#include "platform/core/PrivateFiles.h"
#include "platform/security/Digest.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace sollerin {
namespace {

constexpr qsizetype maxProcFileBytes = 2'097'152;
constexpr std::array injectingVariables{"NODE_OPTIONS=", "LD_PRELOAD=", "LD_AUDIT="};

// Positions among the fields of /proc/PID/stat that follow the command name.
constexpr qsizetype stateField = 0;
constexpr qsizetype parentField = 1;
constexpr qsizetype startTicksField = 19;

QString procPath(pid_t pid, const char* name)
{
    return "/proc/" + QString::number(pid) + '/' + name;
}

std::optional<QByteArray> readProcFile(const QString& path)
{
    auto contents = readFile(path, maxProcFileBytes);
    return contents ? std::optional(std::move(*contents)) : std::nullopt;
}

// The labels begin with a newline so that they match only at the start of a line. `simplified`
// turns tabs into single spaces, so "Uid:\t1000\t1000\t1000\t1000" gives four words. A missing
// label gives an empty list, on which `value(0)` is an empty array.
QByteArrayList wordsAfter(const QByteArray& text, QByteArrayView label)
{
    const auto start = text.indexOf(label);
    if (start < 0)
        return {};
    const auto first = start + label.size();
    return text.mid(first, text.indexOf('\n', first) - first).simplified().split(' ');
}

// Read once, because the kernel's figure moves when the clock is set and start times must stay comparable.
quint64 bootSeconds()
{
    static const auto seconds = wordsAfter(readProcFile("/proc/stat").value_or(""), "\nbtime").value(0).toULongLong();
    return seconds;
}

// The first two numbers are the real and the effective user. Both must match, so a program that
// runs with another user's rights is left out. If the file cannot be read, the words are empty and
// match no user.
bool belongsToUser(pid_t pid)
{
    const auto ids = wordsAfter(readProcFile(procPath(pid, "status")).value_or(""), "\nUid:");
    const auto user = QByteArray::number(getuid());
    return ids.value(0) == user && ids.value(1) == user;
}

std::optional<ProcessReading> readWithoutPath(pid_t pid)
{
    // This turns away zero and negative numbers as well as the init process.
    const auto line = pid > 1 ? readProcFile(procPath(pid, "stat")) : std::nullopt;
    if (!line || !belongsToUser(pid))
        return std::nullopt;

    // The command name may itself hold spaces and brackets.
    const auto fields = line->mid(line->lastIndexOf(')') + 2).split(' ');
    // Cutting two characters on from the last bracket leaves the state as the first field: "42 (a
    // b) S 7" gives "S" and then the parent "7". Zombie and dead processes count as ended.
    if (fields.size() <= startTicksField || fields[stateField] == "Z" || fields[stateField] == "X")
        return std::nullopt;

    // At 100 ticks per second, 12345 ticks are 123 seconds and 450000 microseconds after boot.
    // Multiplying the remainder before dividing keeps the fraction.
    const auto ticksPerSecond = quint64(sysconf(_SC_CLK_TCK));
    const auto ticks = fields[startTicksField].toULongLong();
    return ProcessReading{.pid = pid,
                          .parent = fields[parentField].toInt(),
                          .seconds = bootSeconds() + ticks / ticksPerSecond,
                          .micros = ticks % ticksPerSecond * 1'000'000 / ticksPerSecond,
                          .path = {}};
}

QString programPath(pid_t pid)
{
    // `readlink` adds no terminating zero and answers -1 on failure, which becomes an empty path.
    std::array<char, PATH_MAX> path;
    const auto size = readlink(qPrintable(procPath(pid, "exe")), path.data(), path.size());
    QByteArray name(path.data(), std::max(size, ssize_t(0)));
    // A program that is upgraded while it runs stays the same process; its digest tells what it is.
    if (const QByteArrayView replaced = " (deleted)"; name.endsWith(replaced))
        name.chop(replaced.size());
    return QFile::decodeName(name);
}

} // namespace

std::optional<ProcessLaunch> ProcessLaunch::of(pid_t pid)
{
    const auto reading = readWithoutPath(pid);
    return reading ? std::optional(reading->launch()) : std::nullopt;
}

std::optional<ProcessReading> ProcessReading::of(pid_t pid)
{
    auto reading = readWithoutPath(pid);
    if (reading)
        reading->path = programPath(pid);
    return reading && !reading->path.isEmpty() ? reading : std::nullopt;
}

std::vector<ProcessReading> ProcessReading::running(const QStringList& paths)
{
    std::vector<ProcessReading> readings;
    if (paths.isEmpty())
        return readings;
    for (const auto& name : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs, QDir::NoSort)) {
        // Reading the link first spares the other files for most processes. The path is compared
        // again because the process may have started another program in the meantime.
        const auto reading = paths.contains(programPath(name.toInt())) ? of(name.toInt()) : std::nullopt;
        if (reading && paths.contains(reading->path))
            readings.push_back(*reading);
    }
    return readings;
}

bool ProcessReading::current() const
{
    // An empty reading equals nothing, so an ended process is not current. The path and the parent
    // are compared too, so starting another program or getting a new parent also makes a reading
    // stale.
    return of(pid) == *this;
}

std::optional<QByteArray> ProcessReading::executableDigest() const
{
    return sha256OfFile(procPath(pid, "exe"));
}

std::optional<QByteArrayList> ProcessReading::arguments() const
{
    const auto area = readProcFile(procPath(pid, "cmdline"));
    if (!area || !area->endsWith('\0'))
        return std::nullopt;
    // Every argument ends in a zero byte. Without dropping the last one, the split would add an
    // empty argument.
    return area->chopped(1).split('\0');
}

bool ProcessReading::hasPlainEnvironment() const
{
    auto area = readProcFile(procPath(pid, "environ"));
    if (!area)
        return false;

    bool plain = true;
    for (qsizetype start = 0; start < area->size();) {
        // The view ends at the next zero byte, so each turn sees one NAME=value entry and then
        // steps over that byte. A variable that is set but empty, such as "LD_PRELOAD=", loads
        // nothing and passes.
        const QByteArrayView entry(area->constData() + start);
        plain &= std::ranges::none_of(injectingVariables, [&](QByteArrayView name) {
            return entry.startsWith(name) && entry.size() > name.size();
        });
        start += entry.size() + 1;
    }
    // Another program's environment often holds its secrets.
    explicit_bzero(area->data(), size_t(area->size()));
    return plain;
}

QByteArray ProcessReading::generation() const
{
    // Process ids and start times could repeat after a restart, but the boot id is new each time.
    // The spaces keep the numbers apart, so 1 and 23 do not read like 12 and 3.
    static const auto boot = readProcFile("/proc/sys/kernel/random/boot_id").value_or("");
    return sha256(boot + QString("%1 %2 %3").arg(pid).arg(seconds).arg(micros).toLatin1());
}

} // namespace sollerin
