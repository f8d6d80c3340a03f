#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace sollerin {

enum class KeyringError {
    notFound,
    // `add` found an item already there.
    duplicate,
    // The keyring is there, but only the user can open it.
    locked,
    unavailable,
};

// One secret in the user's keyring, through the Secret Service. Calls block for a short, bounded time on any thread and
// run no event loop. None but `readAskingUser` can show a prompt, and nothing ever falls back to a file.
struct KeyringItem {
    QString service;
    QString account;

    // Also true for an item that is locked away.
    bool exists() const;
    std::expected<QByteArray, KeyringError> read() const;
    // As `read`, but the desktop may ask the user to unlock the keyring, which takes as long as the user does.
    std::expected<QByteArray, KeyringError> readAskingUser() const;

    // The label is what keyring managers show.
    std::expected<void, KeyringError> add(const QString& label, const QByteArray& secret) const;
    std::expected<void, KeyringError> addOrReplace(const QString& label, const QByteArray& secret) const;
    std::expected<void, KeyringError> erase() const;
};

} // namespace sollerin
