/*
 * Checks a key's form on both sides of the keyring: `save` refuses text that fails `valid`, and
 * both reads pass through `keyIn`, which turns a keyring error, bytes that are not UTF-8 and text
 * of the wrong form alike into nothing.
 */
#include "Sollerin/realtime_audio/LiveKey.h"

#include "platform/core/Text.h"
#include "platform/security/Keyring.h"

namespace sollerin {
namespace {

constexpr qsizetype minKeyBytes = 23;
constexpr qsizetype maxKeyBytes = 511;

KeyringItem item()
{
    return {"sollerin.private.gpt-live", "personal-project"};
}

std::optional<QString> keyIn(const std::expected<QByteArray, KeyringError>& secret)
{
    const auto text = secret ? decodeUtf8(*secret) : std::nullopt;
    return text && LiveKey::valid(*text) ? text : std::nullopt;
}

} // namespace

bool LiveKey::valid(const QString& key)
{
    return key.size() >= minKeyBytes && key.size() <= maxKeyBytes && matchesWhole(key, "sk-[A-Za-z0-9_-]+");
}

bool LiveKey::exists()
{
    return item().exists();
}

std::optional<QString> LiveKey::takeWithoutPrompt()
{
    return keyIn(item().read());
}

std::optional<QString> LiveKey::take()
{
    return keyIn(item().readAskingUser());
}

bool LiveKey::save(const QString& key)
{
    return valid(key) && item().addOrReplace("Sollerin · OpenAI project key", key.toUtf8());
}

bool LiveKey::forget()
{
    const auto erased = item().erase();
    // An item that was never there counts as forgotten, so a repeated call still succeeds; other
    // keyring errors answer false.
    return erased || erased.error() == KeyringError::notFound;
}

} // namespace sollerin
