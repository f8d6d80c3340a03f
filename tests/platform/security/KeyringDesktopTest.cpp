/*
 * Walks one item through the secret service: add, refuse a duplicate, replace, read, erase, then
 * similar calls on a locked collection. Expected failures are compared through errorOf(), which
 * turns success into an empty optional. The steps build on each other, so their order matters.
 */
#include "platform/security/Keyring.h"

#include "platform/core/ChildProcess.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

template <typename Value>
std::optional<KeyringError> errorOf(const std::expected<Value, KeyringError>& result)
{
    return result ? std::nullopt : std::optional(result.error());
}

TEST(Keyring, KeepsBytesUntilErasedAndGivesNothingWhileLocked)
{
    const KeyringItem item{"sollerin.test", "codex"};
    // The length is given because the first byte is zero and would end a C string: two raw bytes,
    // a space and six letters make 9.
    const QByteArray secret("\0\xff secret", 9);
    // The first call also waits for the service to finish starting.
    ASSERT_TRUE(waitUntil([&] { return errorOf(item.read()) == KeyringError::notFound; }));
    EXPECT_FALSE(item.exists());

    EXPECT_TRUE(item.add("Test", "first"));
    EXPECT_EQ(errorOf(item.add("Test", "second")), KeyringError::duplicate);
    EXPECT_TRUE(item.addOrReplace("Test", secret));
    EXPECT_EQ(item.read().value_or(""), secret);
    EXPECT_EQ(errorOf(KeyringItem{"sollerin.test", "claude"}.read()), KeyringError::notFound);
    EXPECT_TRUE(item.erase());
    EXPECT_EQ(errorOf(item.erase()), KeyringError::notFound);

    ASSERT_TRUE(item.add("Test", secret));
    Command lock{.executable = "/usr/bin/dbus-send",
                 .arguments = {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                               "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                               "array:objpath:/org/freedesktop/secrets/aliases/default"}};
    ASSERT_EQ(runBounded(lock.grantDesktop(), {.timeout = 60s})->status, 0);
    // A locked item can still be found, but not read, erased or replaced.
    EXPECT_TRUE(item.exists());
    EXPECT_EQ(errorOf(item.read()), KeyringError::locked);
    EXPECT_EQ(errorOf(item.erase()), KeyringError::locked);
    EXPECT_EQ(errorOf(item.addOrReplace("Test", "third")), KeyringError::locked);
}

} // namespace
} // namespace sollerin
