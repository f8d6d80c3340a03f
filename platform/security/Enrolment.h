#pragma once

#include "platform/core/Words.h"
#include "platform/security/Process.h"

#include <expected>

namespace sollerin {

// Other people's programs carry no signature on Linux, so the user vouches for them with `sollerin-trust`: a private
// file records the path and digest of each. Every check reads that file afresh and may run on any thread.
enum class ProgramRole { node, codex, claude, zoom };

inline constexpr auto programRoleWords = words<ProgramRole>({
    {ProgramRole::node, "node"},
    {ProgramRole::codex, "codex"},
    {ProgramRole::claude, "claude"},
    {ProgramRole::zoom, "zoom"},
});

struct EnrolledProgram {
    ProgramRole role;
    // Absolute, with every link resolved.
    QString path;
    QByteArray digest;

    bool operator==(const EnrolledProgram&) const = default;
};

// Empty when the file is missing, damaged or not private.
std::vector<EnrolledProgram> enrolledPrograms();
// The same, except that a file which cannot be believed is a sentence for the user.
std::expected<std::vector<EnrolledProgram>, QString> readEnrolledPrograms();

// The file at `path` is enrolled in this role and has not changed since.
bool isEnrolled(const QString& path, ProgramRole role);
// The process runs a program that is enrolled in this role, and is still the process that was read.
bool isEnrolled(const ProcessReading& process, ProgramRole role);
// The user's processes that were started from a path enrolled in this role. `isEnrolled` says whether one is intact.
std::vector<ProcessReading> processesOfRole(ProgramRole role);

// Errors are sentences for the user. Enrolling a path again records its present digest.
std::expected<EnrolledProgram, QString> enrol(ProgramRole role, const QString& path);
// Without a path, every program of the role. Answers how many were removed.
std::expected<int, QString> unenrol(ProgramRole role, const std::optional<QString>& path = std::nullopt);

} // namespace sollerin
