#pragma once

#include "platform/core/Json.h"

#include <array>
#include <mutex>

namespace sollerin {

// The user's settings: Booleans, integers, reals, texts, bytes, lists and dictionaries under string keys. A reader
// answers none when the key is missing or holds another type. Usable from any thread; changes made by another process
// are noticed and kept.
class Defaults {
public:
    // A suite that lives in memory only.
    Defaults() = default;
    explicit Defaults(QString filePath);

    static Defaults& standard();
    // A further stored suite beside the standard one. The name becomes a file name and must be our own.
    static Defaults& suite(const QString& name);

    std::optional<Json> value(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<std::int64_t> integer(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    std::optional<QString> text(const QString& key) const;
    std::optional<QByteArray> bytes(const QString& key) const;
    std::optional<Json> dictionary(const QString& key) const;
    bool contains(const QString& key) const { return value(key).has_value(); }
    QStringList keys() const;

    // False when the change could not be stored; it then holds for this run only. Setting null removes the key.
    bool set(const QString& key, const Json& value);
    bool setBytes(const QString& key, const QByteArray& bytes);
    bool remove(const QString& key) { return set(key, nullptr); }
    bool removeAll();

    const QString& filePath() const { return path_; }

private:
    using FileStamp = std::array<std::int64_t, 4>;

    bool change(const std::function<void(Json&)>& edit);
    void reloadIfChanged() const;

    const QString path_;
    mutable std::mutex mutex_;
    mutable Json values_ = Json::object();
    mutable FileStamp loaded_{};
};

} // namespace sollerin
