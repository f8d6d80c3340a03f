/*
 * Keeps one JSON log per profile and lets a caller change it only if it knows the present content.
 * dispatch chooses the file, select opens a new session when the profile or pairing changes, and
 * access reads, compares and writes while it holds a lock on the folder. The digest ties these
 * steps together. A change needs one from an earlier read and is refused if the file no longer
 * matches it.
 */
#include "Sollerin/listening/TimingHistory.h"

#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Text.h"
#include "platform/core/Uuid.h"
#include "platform/security/Digest.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>

namespace sollerin {
namespace {

constexpr qsizetype maxLogBytes = 16'384;
constexpr qsizetype maxProfileBytes = 64;

bool isWithin(const Json& object, std::string_view key, int lowest, int highest)
{
    const auto number = wholeNumberAt(object, key);
    return number && *number >= lowest && *number <= highest;
}

// The counts may be absent. If present, a size of three and three valid names leave no room for
// another key.
bool countsAreValid(const Json& row, std::string_view key)
{
    const Json* counts = memberAt(row, key);
    return !counts || (counts->size() == 3 && isWithin(*counts, "ignored", 0, 10'000) &&
                       isWithin(*counts, "promoted", 0, 10'000) && isWithin(*counts, "uncertain", 0, 10'000));
}

// Serves both for rows that are sent in and for rows read from the file, so a stricter rule here
// would also make existing logs unreadable.
bool isValidRow(const Json& row)
{
    return hasOnlyKeys(row, {"first_ms", "second_ms", "rating", "first", "second"}) &&
           isWithin(row, "first_ms", 100, 1000) && isWithin(row, "second_ms", 100, 1000) &&
           wholeNumberAt(row, "first_ms") != wholeNumberAt(row, "second_ms") &&
           isOneOf(textAt(row, "rating"), "first", "second", "tie", "neither", "unrated") &&
           countsAreValid(row, "first") && countsAreValid(row, "second");
}

// The lock belongs to the returned descriptor and ends with it, so the caller must keep it for as
// long as it works on the file. A lock held elsewhere gives an error at once instead of a wait.
std::expected<FileDescriptor, FileError> lockFolder(const QString& path)
{
    FileDescriptor folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return std::unexpected(errno == ENOENT ? FileError::missing : FileError::unsafe);
    if (!isPrivateFolder(path))
        return std::unexpected(FileError::unsafe);
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
        return std::unexpected(FileError::locked);
    return folder;
}

// Empty for a missing file. We never write an empty one, so one that is there cannot be trusted.
std::optional<QByteArray> readLog(const QString& path)
{
    const auto bytes = readPrivateFile(path, maxLogBytes);
    if (!bytes)
        return bytes.error() == FileError::missing ? std::optional(QByteArray()) : std::nullopt;
    return bytes->isEmpty() ? std::nullopt : std::optional(*bytes);
}

} // namespace

struct TimingHistory::Log {
    bool enabled = false;
    Json rows = Json::array();

    // No bytes mean a log that is switched off and has no rows. One bad row voids the whole log
    // and isn't skipped.
    static std::optional<Log> decode(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return Log{};
        const Json stored = parseJson(bytes).value_or(Json());
        const auto enabled = boolAt(stored, "enabled");
        const Json* rows = listAt(stored, "rows");
        if (stored.size() != 2 || !enabled || !rows || rows->size() > limit || !std::ranges::all_of(*rows, isValidRow))
            return std::nullopt;
        return Log{*enabled, *rows};
    }

    Json fields() const { return {{"enabled", enabled}, {"rows", rows}}; }
};

TimingHistory::TimingHistory(const std::optional<QString>& root)
    : folder_((root ? *root : folders::applicationSupport()) + "/Sollerin-Timing")
{
}

Reply TimingHistory::dispatch(const QString& action, const Json& params, const QString& profile,
                              const std::optional<QUuid>& pairing)
{
    if (!verbs.contains(action) || profile.isEmpty() || utf8Count(profile) > maxProfileBytes)
        return refuse(Refusal::invalid);
    // The hash turns any profile name into a file name of fixed length without slashes.
    select(sha256Hex(profile.toUtf8()) + ".json", pairing);
    if (action == "backchannel_history")
        return params.empty() ? access({}) : refuse(Refusal::invalid);

    // Without a digest nothing has been read since the session began or since the last mismatch,
    // so even the right revision is stale.
    if (textAt(params, "session") != session_ || wholeNumberAt(params, "revision") != revision_ || !digest_)
        return refuse(Refusal::stale);
    Json rest = params;
    rest.erase("session");
    rest.erase("revision");
    return action == "backchannel_compare" ? compare(rest) : configure(rest);
}

void TimingHistory::select(const QString& fileName, const std::optional<QUuid>& pairing)
{
    if (selection_ == fileName && owner_ == pairing)
        return;
    selection_ = fileName;
    owner_ = pairing;
    // Without the digest the next change must wait for a read, and the new session text makes
    // requests for the former selection stale.
    digest_.reset();
    session_ = newUuidText().toLower();
    revision_ = 1;
}

Reply TimingHistory::compare(const Json& row)
{
    if (!isValidRow(row))
        return refuse(Refusal::invalid);
    return access([&](Log& log) -> std::optional<Refusal> {
        if (!log.enabled)
            return Refusal::denied;
        log.rows.push_back(row);
        // Only one row was added, so removing one is enough: the 31st pushes out the oldest.
        if (log.rows.size() > limit)
            log.rows.erase(0);
        return std::nullopt;
    });
}

Reply TimingHistory::configure(const Json& options)
{
    const auto enabled = boolAt(options, "enabled");
    const bool clears = boolAt(options, "clear") == true;
    // Counts the options that are valid and compares that with the number sent. An unknown key, an
    // enabled that isn't a boolean and a clear that is false all make the two differ.
    if (options.empty() || std::ssize(options) != enabled.has_value() + clears)
        return refuse(Refusal::invalid);
    // access needs the folder for its lock and for the file, so it is made first.
    if (enabled == true && !makePrivateFolder(folder_))
        return refuse(Refusal::unavailable);
    return access([&](Log& log) {
        log.enabled = enabled.value_or(log.enabled);
        if (clears)
            log.rows.clear();
        return std::nullopt;
    });
}

// An empty change means a plain read. The lock is held until the return, so others that honour it
// can't write between the read and the store.
Reply TimingHistory::access(const Change& change)
{
    const auto lock = lockFolder(folder_);
    if (!lock && lock.error() != FileError::missing)
        return refuse(Refusal::unavailable);
    const auto bytes = lock ? readLog(folder_ + '/' + selection_) : QByteArray();
    if (!bytes)
        return refuse(Refusal::unavailable);

    // The first read has no earlier digest and leaves the revision alone. Later, foreign content
    // raises it: a reader gets the new number at once, while a change is refused and the digest
    // dropped, which forces a fresh read.
    if (const auto before = std::exchange(digest_, sha256(*bytes)); before && before != digest_) {
        ++revision_;
        if (change) {
            digest_.reset();
            return refuse(Refusal::stale);
        }
    }
    auto log = Log::decode(*bytes);
    if (!log)
        return refuse(Refusal::unavailable);

    if (change) {
        if (const auto refusal = change(*log))
            return refuse(*refusal);
        // Without a folder there is nothing to write, so switching off a log that was never made
        // succeeds as it stands.
        if (const auto refusal = lock ? store(*log) : std::nullopt)
            return refuse(*refusal);
        ++revision_;
    }
    return succeed(merged(log->fields(), {{"session", session_}, {"revision", revision_}, {"limit", limit}}));
}

std::optional<Refusal> TimingHistory::store(const Log& log)
{
    const QString path = folder_ + '/' + selection_;
    const QByteArray bytes = toBytes(log.fields());
    if (bytes.size() > maxLogBytes || !writePrivateFile(path, bytes))
        return Refusal::unavailable;
    // What was written is read back. If it differs, the outcome is unknown, and the next change
    // needs a new read.
    if (readLog(path) != bytes) {
        digest_.reset();
        return Refusal::uncertain;
    }
    // Without this the next access would take our own write for a foreign one.
    digest_ = sha256(bytes);
    return std::nullopt;
}

} // namespace sollerin
