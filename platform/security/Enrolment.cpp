/*
 * Keeps the list of programs that the user vouches for, as a private JSON file of role, path and
 * SHA-256 digest. Changes go through `change`, which holds a lock while it reads, edits and writes
 * the list. The checks take no lock: they load the file, look up the role and path, and compare
 * the recorded digest with the present one. A file that cannot be believed vouches for nothing in
 * a check, but is an error for a change, so that it is not overwritten.
 */
#include "platform/security/Enrolment.h"

#include "platform/core/Folders.h"
#include "platform/core/Json.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Try.h"
#include "platform/security/Digest.h"

#include <QFile>
#include <QFileInfo>

namespace sollerin {
namespace {

constexpr qsizetype maxFileBytes = 1 << 20;
constexpr auto lockWait = 5s;

using Programs = std::vector<EnrolledProgram>;

QString folder()
{
    return folders::configuration() + "/sollerin";
}

QString filePath()
{
    return folder() + "/trusted-programs.json";
}

// Nothing when the file is there but cannot be believed.
std::optional<Programs> load()
{
    const auto bytes = readPrivateFile(filePath(), maxFileBytes);
    // A missing file is the normal state before the first enrolment and counts as an empty list.
    // Other errors must stay distinct from it.
    if (!bytes)
        return bytes.error() == FileError::missing ? std::optional(Programs()) : std::nullopt;
    const auto list = parseJson(*bytes);
    if (!list || !list->is_array())
        return std::nullopt;

    Programs programs;
    for (const auto& entry : *list) {
        const auto role = programRoleWords.parse(textAt(entry, "role"));
        const auto path = textAt(entry, "path");
        // fromHex skips characters that are not hexadecimal, and a missing digest becomes an empty
        // one. The length check catches both, and one bad entry rejects the whole file.
        const auto digest = QByteArray::fromHex(textAt(entry, "sha256").value_or("").toLatin1());
        if (!role || !path || digest.size() != sha256Bytes)
            return std::nullopt;
        programs.push_back({*role, *path, digest});
    }
    return programs;
}

std::expected<void, QString> change(const std::function<void(Programs&)>& edit)
{
    if (!makePrivateFolder(folder()))
        return std::unexpected(folder() + " must be a folder of yours with mode 0700.");
    // Held until the function returns. Without it, two processes could read the same list and the
    // later write would lose the earlier change.
    const auto lock = lockPrivateFile(folder() + "/trusted-programs.lock", lockWait);
    if (!lock)
        return std::unexpected("Another process is changing " + filePath() + '.');
    // Leaves with the error if the list cannot be believed, before `edit` runs or anything is
    // written.
    auto programs = TRY(readEnrolledPrograms());
    edit(programs);
    Json list = Json::array();
    for (const auto& program : programs) {
        list.push_back({{"role", programRoleWords.word(program.role)},
                        {"path", program.path},
                        {"sha256", program.digest.toHex().toStdString()}});
    }
    if (!writePrivateFile(filePath(), toLine(list)))
        return std::unexpected("Cannot write " + filePath() + '.');
    return {};
}

std::optional<QByteArray> enrolledDigest(const Programs& programs, ProgramRole role, const QString& path)
{
    for (const auto& program : programs) {
        if (program.role == role && program.path == path)
            return program.digest;
    }
    return std::nullopt;
}

// Looks at the first two bytes, which is how the kernel recognizes a script too. A file that
// cannot be opened answers false.
bool isScript(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
}

} // namespace

std::vector<EnrolledProgram> enrolledPrograms()
{
    return load().value_or(Programs());
}

std::expected<std::vector<EnrolledProgram>, QString> readEnrolledPrograms()
{
    if (auto programs = load())
        return std::move(*programs);
    return std::unexpected(filePath() + " is damaged or not private. Delete it and enrol your programs again.");
}

// Enrolled paths have their links resolved, so this one must be resolved before it is compared. If
// the file cannot be hashed, the empty result differs from the recorded digest and the answer is
// no.
bool isEnrolled(const QString& path, ProgramRole role)
{
    const auto resolved = QFileInfo(path).canonicalFilePath();
    const auto digest = enrolledDigest(enrolledPrograms(), role, resolved);
    return digest && sha256OfFile(resolved) == digest;
}

bool isEnrolled(const ProcessReading& process, ProgramRole role)
{
    const auto digest = enrolledDigest(enrolledPrograms(), role, process.path);
    // `current` is asked last, because hashing takes time in which the process could end.
    return digest && process.executableDigest() == digest && process.current();
}

std::vector<ProcessReading> processesOfRole(ProgramRole role)
{
    QStringList paths;
    for (const auto& program : enrolledPrograms()) {
        if (program.role == role)
            paths.append(program.path);
    }
    return ProcessReading::running(paths);
}

std::expected<EnrolledProgram, QString> enrol(ProgramRole role, const QString& path)
{
    // Resolving first means that the digest, the script check and the recorded path all concern
    // the same file, and not a link to it.
    const auto resolved = QFileInfo(path).canonicalFilePath();
    const auto digest = isExecutableFile(resolved) ? sha256OfFile(resolved) : std::nullopt;
    if (!digest)
        return std::unexpected(path + " is not a readable program.");
    // A running script shows only its interpreter, and enrolling that would vouch for every script.
    if (isScript(resolved))
        return std::unexpected(resolved + " is a script. Enrol the native program that it starts.");

    const EnrolledProgram enrolled{role, resolved, *digest};
    TRY(change([&](Programs& programs) {
        // Replaces an older entry, so enrolling again leaves one entry for this role and path,
        // with the new digest. The same path in another role is kept.
        std::erase_if(programs, [&](const auto& program) { return program.role == role && program.path == resolved; });
        programs.push_back(enrolled);
    }));
    return enrolled;
}

std::expected<int, QString> unenrol(ProgramRole role, const std::optional<QString>& path)
{
    // The program may be gone by now, and then only its written path can be compared.
    const QFileInfo file(path.value_or(QString()));
    // Enrolment recorded the resolved path, so an existing file is resolved the same way. For a
    // missing one canonicalFilePath would be empty.
    const auto wanted = file.exists() ? file.canonicalFilePath() : file.absoluteFilePath();
    int removed = 0;
    TRY(change([&](Programs& programs) {
        // Without a path the comparison is skipped and the whole role matches. When nothing
        // matches, the answer is 0 and not an error.
        removed = int(std::erase_if(
            programs, [&](const auto& program) { return program.role == role && (!path || program.path == wanted); }));
    }));
    return removed;
}

} // namespace sollerin
