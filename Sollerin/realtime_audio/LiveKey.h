#pragma once

#include <QString>

#include <optional>

// The user's own project key for paid realtime voice, kept in the keyring and nowhere else. Never log or show it.
namespace sollerin::LiveKey {

bool valid(const QString& key);

// Asks the user nothing, and is also true for a key that is locked away.
bool exists();
// Both answer nothing for a stored text that is no key. Only `take` may ask the user to unlock the keyring.
std::optional<QString> takeWithoutPrompt();
std::optional<QString> take();

bool save(const QString& key);
// True when no key is left.
bool forget();

} // namespace sollerin::LiveKey
