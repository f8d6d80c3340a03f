#include "platform/system/SystemConditions.h"
#include "tests/support/main/Testing.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

using namespace sollerin;

TEST(SystemWatch, HearsTheMachineGoToSleepAndPowerOff)
{
    // The test desktop has no system bus, so its session bus plays one, with a login manager of our own.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    auto login = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "test-login-manager");
    ASSERT_TRUE(login.registerService("org.freedesktop.login1"));

    QStringList heard;
    const SystemWatch watch({.willSleep = [&] { heard.append("sleep"); },
                             .didWake = [&] { heard.append("wake"); },
                             .willPowerOff = [&] { heard.append("power off"); }});
    // A call on the same connection returns only after the watch's match rules are in place.
    ASSERT_TRUE(QDBusConnection::systemBus().interface()->isServiceRegistered("org.freedesktop.login1"));

    const auto announce = [&](const char* signal, bool starting) {
        auto message = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", signal);
        message << starting;
        ASSERT_TRUE(login.send(message));
    };
    // A shutdown that was called off says so with false, which must not stop anything.
    announce("PrepareForShutdown", false);
    announce("PrepareForSleep", true);
    announce("PrepareForSleep", false);
    announce("PrepareForShutdown", true);
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= 3; }));
    EXPECT_EQ(heard, QStringList({"sleep", "wake", "power off"}));
    QDBusConnection::disconnectFromBus("test-login-manager");
}
