/*
 * Keeps settings as a JSON object in memory, backed by a private file that several processes may
 * share. Readers compare the file's stamp with that of the last load and read it again only if it
 * differs. Writers go through `change`, which takes the mutex, then the lock file, reloads, edits
 * and stores. Bytes and dictionaries are tagged on the way to the file and untagged on the way
 * back. A suite without a path skips the file altogether.
 */
#include "platform/core/Defaults.h"

#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Text.h"
#include "platform/core/Uuid.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace sollerin {
namespace {

constexpr qsizetype maxFileBytes = 64 << 20;
constexpr auto lockWait = 500ms;

Json binary(const QByteArray& bytes)
{
    return Json::binary({bytes.begin(), bytes.end()});
}

QByteArray bytesOf(const Json& value)
{
    const auto& bytes = value.get_binary();
    return {reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes)};
}

// JSON has no bytes, so in the file every object is a tag: {"bytes": Base64} or {"dictionary": members}.
Json encoded(Json value)
{
    if (value.is_binary())
        return {{"bytes", encodeBase64(bytesOf(value))}};
    if (value.is_structured()) {
        for (Json& member : value)
            member = encoded(std::move(member));
    }
    // Members are encoded first, then the object is wrapped: {"a": {"b": 1}} becomes
    // {"dictionary": {"a": {"dictionary": {"b": 1}}}}. So a dictionary with a key of its own named
    // "bytes" is not mistaken for a tag.
    return value.is_object() ? Json{{"dictionary", std::move(value)}} : value;
}

// False for an unknown tag.
bool decode(Json& value)
{
    if (const auto base64 = textAt(value, "bytes")) {
        const auto bytes = decodeBase64(*base64);
        value = binary(bytes.value_or(QByteArray()));
        return bytes.has_value();
    }
    // Copied before the assignment, because `members` points into the value that is replaced. The
    // unwrapped object is not searched for tags again, only its members are.
    if (const Json* members = objectAt(value, "dictionary"))
        value = Json(*members);
    else if (value.is_object())
        return false;
    return !value.is_structured() || std::all_of(value.begin(), value.end(), decode);
}

std::array<std::int64_t, 4> stampOf(const QString& path)
{
    struct stat status {};
    if (stat(QFile::encodeName(path), &status) != 0)
        return {};
    // The change time moves with every write and, unlike the modification time, cannot be set at
    // will. A missing file gives four zeros, the same as a suite that has loaded nothing yet.
    return {static_cast<std::int64_t>(status.st_ino), status.st_size, status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
}

template <typename T>
std::optional<T> typed(const std::optional<Json>& value, std::optional<T> (*reader)(const Json&))
{
    return value ? reader(*value) : std::nullopt;
}

} // namespace

Defaults::Defaults(QString filePath)
    : path_(std::move(filePath))
{
}

Defaults& Defaults::standard()
{
    return suite("defaults");
}

Defaults& Defaults::suite(const QString& name)
{
    static std::mutex mutex;
    // Never destroyed, and a map does not move its elements, so the references handed out stay
    // good until the process ends.
    static auto& suites = *new std::map<QString, Defaults>;
    const std::lock_guard lock(mutex);
    if (const auto found = suites.find(name); found != suites.end())
        return found->second;
    return suites.try_emplace(name, folders::configuration() + "/sollerin/" + name + ".json").first->second;
}

std::optional<Json> Defaults::value(const QString& key) const
{
    const std::lock_guard lock(mutex_);
    reloadIfChanged();
    const Json* member = memberAt(values_, key.toStdString());
    return member ? std::optional<Json>(std::in_place, *member) : std::nullopt;
}

std::optional<bool> Defaults::boolean(const QString& key) const
{
    return typed(value(key), asBool);
}
std::optional<std::int64_t> Defaults::integer(const QString& key) const
{
    return typed(value(key), asInteger);
}
std::optional<double> Defaults::real(const QString& key) const
{
    return typed(value(key), asNumber);
}
std::optional<QString> Defaults::text(const QString& key) const
{
    return typed(value(key), asText);
}

std::optional<QByteArray> Defaults::bytes(const QString& key) const
{
    const auto stored = value(key);
    return stored && stored->is_binary() ? std::optional(bytesOf(*stored)) : std::nullopt;
}

std::optional<Json> Defaults::dictionary(const QString& key) const
{
    auto stored = value(key);
    if (stored && !stored->is_object())
        stored.reset();
    return stored;
}

QStringList Defaults::keys() const
{
    const std::lock_guard lock(mutex_);
    reloadIfChanged();
    QStringList all;
    for (const auto& member : values_.items())
        all.append(QString::fromStdString(member.key()));
    return all;
}

bool Defaults::set(const QString& key, const Json& value)
{
    return change([&](Json& values) {
        if (value.is_null())
            values.erase(key.toStdString());
        else
            values[key.toStdString()] = value;
    });
}

bool Defaults::setBytes(const QString& key, const QByteArray& bytes)
{
    return set(key, binary(bytes));
}

bool Defaults::removeAll()
{
    return change([](Json& values) { values = Json::object(); });
}

// The edit is made in memory even if the folder, the lock or the write fails; the result only
// tells whether it was stored.
bool Defaults::change(const std::function<void(Json&)>& edit)
{
    const std::lock_guard lock(mutex_);
    if (path_.isEmpty()) {
        edit(values_);
        return true;
    }

    const bool hasFolder = makePrivateFolder(QFileInfo(path_).path()).has_value();
    const auto fileLock = lockPrivateFile(path_ + ".lock", lockWait);
    // Done under the file lock, so the edit lands on top of what another process stored last
    // instead of undoing it.
    reloadIfChanged();
    edit(values_);
    if (!hasFolder || !fileLock)
        return false;

    // Every writer holds the lock, so a copy that is there now belongs to one that was killed.
    removeAbandonedCopies(path_);
    const QByteArray file = toLine(encoded(values_));
    // An unchanged file is not worth the wait for the disk.
    if (readFile(path_, maxFileBytes) != file && !writePrivateFile(path_, file))
        return false;
    // Marks our own write as loaded, so the next reader does not parse it again. After a failure
    // the old stamp stays, and the values in memory last until the file changes.
    loaded_ = stampOf(path_);
    return true;
}

// The caller must hold `mutex_`.
void Defaults::reloadIfChanged() const
{
    const FileStamp stamp = path_.isEmpty() ? loaded_ : stampOf(path_);
    if (stamp == loaded_)
        return;

    values_ = Json::object();
    // The stamp was taken before the read. If the file changes in between, the next stamp differs
    // and it is loaded again.
    loaded_ = stamp;
    const auto file = readFile(path_, maxFileBytes);
    // A missing file is an ordinary empty suite. One that cannot be read, parsed or decoded is
    // renamed out of the way, and the suite starts out empty.
    if (auto stored = parseJsonObject(file.value_or(QByteArray())); stored && decode(*stored) && stored->is_object()) {
        values_ = std::move(*stored);
    } else if (file || file.error() != FileError::missing) {
        // The user may still want something out of it, so it is never overwritten.
        QFile::rename(path_, path_ + ".damaged-" + newUuidText().left(8));
    }
}

} // namespace sollerin
