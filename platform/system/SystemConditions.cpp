/*
 * Gathers heat, memory pressure, power saving and reduced motion from kernel files and bus
 * services, and passes on changes and session events. Readings are cached under a mutex: the
 * kernel's are renewed by whichever caller finds them old, the desktop's only when the main thread
 * asks, and then on a background queue that leaves its results in atomics. The listener polls this
 * cache for changed conditions, while sleep, shutdown and session changes arrive as bus signals.
 * An unreadable file or a failed call leaves the harmless default.
 */
#include "platform/system/SystemConditions.h"

#include "platform/core/Lifetime.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Timer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QRegularExpression>
#include <unistd.h>

namespace sollerin {
namespace {

constexpr auto kernelReadingLife = 1s;
constexpr auto desktopReadingLife = 5s;
constexpr int busTimeoutMilliseconds = 500;
constexpr double warningStallPercent = 10;
constexpr double criticalStallPercent = 10;
constexpr int fairMarginMillidegrees = 10'000;

const QString login = "org.freedesktop.login1";
const QString loginPath = "/org/freedesktop/login1";
const QString loginManager = "org.freedesktop.login1.Manager";
const QString properties = "org.freedesktop.DBus.Properties";

QByteArray valueOf(const QString& path)
{
    return readFile(path, 4096).value_or(QByteArray()).trimmed();
}

// The kernel throttles at a "passive" trip point and shuts down at a "critical" one.
ThermalState zoneState(const QString& zone)
{
    const int temperature = valueOf(zone + "/temp").toInt();
    ThermalState state = ThermalState::nominal;
    for (int trip = 0;; ++trip) {
        const QString prefix = zone + "/trip_point_" + QString::number(trip);
        const QByteArray type = valueOf(prefix + "_type");
        if (type.isEmpty())
            return state;
        const int limit = valueOf(prefix + "_temp").toInt();
        // In millidegrees: a passive trip at 95000 gives fair from 85000 and serious from 95000. A
        // trip of another kind, unless "active", at 105000 gives serious from 95000 and critical
        // from 100000. The worst trip wins, and a limit that is missing or not positive is
        // skipped.
        if (limit <= 0 || type == "active" || temperature < limit - fairMarginMillidegrees)
            continue;
        if (type == "passive")
            state = std::max(state, temperature >= limit ? ThermalState::serious : ThermalState::fair);
        else
            state = std::max(state, temperature >= limit - fairMarginMillidegrees / 2 ? ThermalState::critical
                                                                                      : ThermalState::serious);
    }
}

// The share of the last ten seconds in which some, or all, tasks waited for memory.
double stallPercent(const QByteArray& pressure, const QString& kind)
{
    // A line "full avg10=12.50 avg60=..." gives 12.5. Without a match the captured text is empty
    // and converts to 0, so a kernel without these figures reports no pressure.
    return QRegularExpression(kind + " avg10=([0-9.]+)").match(QString::fromLatin1(pressure)).captured(1).toDouble();
}

QVariant call(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
              const QString& method, const QVariantList& arguments)
{
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // A mere question should not start a service that is not running.
    message.setAutoStartService(false);
    const QDBusMessage reply = bus.call(message, QDBus::Block, busTimeoutMilliseconds);
    QVariant value = reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0) : QVariant();
    // A property arrives wrapped in one variant and a portal setting may be wrapped in two, so the
    // layers are peeled off until a plain value is left. An error or timeout gives an invalid
    // value.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// The desktop's preferences come over the bus, which may be slow, so they are fetched in the background.
struct DesktopPreferences {
    // Written on the queue and read by whichever thread asks for the current conditions, hence
    // atomic.
    std::atomic<bool> powerSaver = false;
    std::atomic<bool> reduceMotion = false;
    SerialQueue queue{"conditions"};

    void fetch()
    {
        const QString profiles = "net.hadess.PowerProfiles";
        powerSaver = call(QDBusConnection::systemBus(), profiles, "/net/hadess/PowerProfiles", properties, "Get",
                          {profiles, "ActiveProfile"}) == "power-saver";
        if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            return;
        const QVariant animations =
            call(QDBusConnection::sessionBus(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                 "org.freedesktop.portal.Settings", "Read", {"org.gnome.desktop.interface", "enable-animations"});
        // No answer from the portal must not count as "animations off", so validity is checked
        // before the value.
        reduceMotion = animations.isValid() && !animations.toBool();
    }
};

} // namespace

SystemConditions SystemConditions::readKernel(const QString& root)
{
    SystemConditions conditions;
    const QDir thermal(root + "/sys/class/thermal");
    // The hottest zone decides. `std::max` relies on the enumerators standing in order from
    // nominal to critical.
    for (const QString& zone : thermal.entryList({"thermal_zone*"}, QDir::Dirs))
        conditions.thermalState = std::max(conditions.thermalState, zoneState(thermal.filePath(zone)));

    const QByteArray pressure = valueOf(root + "/proc/pressure/memory");
    // Time in which all tasks stall also counts as time in which some do, so "full" must be tested
    // first. With some at 12 and full at 3, the result is a warning.
    if (stallPercent(pressure, "full") >= criticalStallPercent)
        conditions.memoryPressure = MemoryPressure::critical;
    else if (stallPercent(pressure, "some") >= warningStallPercent)
        conditions.memoryPressure = MemoryPressure::warning;

    conditions.lowPower = valueOf(root + "/sys/firmware/acpi/platform_profile") == "low-power";
    return conditions;
}

SystemConditions SystemConditions::current()
{
    static std::mutex mutex;
    static SystemConditions kernel;
    static Deadline kernelExpiry(0s);
    static Deadline desktopExpiry(0s);
    // Never destroyed, so a fetch still running while the process exits finds its queue and flags
    // intact.
    static auto& desktop = *new DesktopPreferences;

    const std::lock_guard lock(mutex);
    if (kernelExpiry.hasPassed()) {
        kernel = readKernel({});
        kernelExpiry = Deadline(kernelReadingLife);
    }
    // The bus connection hooks itself into the application object, so it is made on the main thread only.
    if (desktopExpiry.hasPassed() && isMainThread()) {
        // Renewed before the fetch has run, so that further calls in the next five seconds do not
        // queue another. Until the fetch is done, callers get the previous answers.
        desktopExpiry = Deadline(desktopReadingLife);
        postToMain([] { desktop.queue.async([] { desktop.fetch(); }); });
    }
    SystemConditions conditions = kernel;
    // Either source is enough: the firmware's profile or the desktop's power saver.
    conditions.lowPower |= desktop.powerSaver;
    conditions.reduceMotion = desktop.reduceMotion;
    return conditions;
}

std::uint64_t SystemConditions::physicalMemoryBytes()
{
    // Each factor is widened before multiplying, so the product cannot overflow a 32-bit long.
    return static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Qt delivers bus signals only to declared slots, which makes this the one class that needs moc.
class SystemListener : public QObject {
    Q_OBJECT

public:
    explicit SystemListener(SystemWatch::Callbacks callbacks)
        : callbacks_(std::move(callbacks))
    {
        // Polling is needed only for the conditions, so without that callback no timer runs.
        if (callbacks_.conditionsChanged)
            poll_.repeat(kernelReadingLife, [this] { compare(); });
        if (callbacks_.willSleep || callbacks_.didWake)
            QDBusConnection::systemBus().connect(login, loginPath, loginManager, "PrepareForSleep", this,
                                                 SLOT(sleeping(bool)));
        if (callbacks_.willPowerOff)
            QDBusConnection::systemBus().connect(login, loginPath, loginManager, "PrepareForShutdown", this,
                                                 SLOT(shuttingDown(bool)));
        if (callbacks_.sessionResigned)
            followSession();
    }

private Q_SLOTS:
    void sleeping(bool starting) { notify(starting ? callbacks_.willSleep : callbacks_.didWake); }

    // A shutdown that is cancelled is announced again with false, which asks for nothing.
    void shuttingDown(bool starting)
    {
        if (starting)
            notify(callbacks_.willPowerOff);
    }

    void sessionChanged(const QString&, const QVariantMap& changed)
    {
        // The map holds just the properties that changed. If "Active" is not among them the value
        // is invalid, which does not equal false, so nothing is reported.
        if (changed.value("Active") == false)
            notify(callbacks_.sessionResigned);
    }

private:
    void followSession()
    {
        auto bus = QDBusConnection::systemBus();
        // This call blocks for up to half a second. Without a valid reply there is no session to
        // follow, and no resignation is reported.
        const QVariant session = call(bus, login, loginPath, loginManager, "GetSession", {"auto"});
        if (session.isValid())
            bus.connect(login, session.value<QDBusObjectPath>().path(), properties, "PropertiesChanged", this,
                        SLOT(sessionChanged(QString, QVariantMap)));
    }

    void compare()
    {
        const SystemConditions now = SystemConditions::current();
        // The new reading is stored before the callback runs, so each change is reported once. The
        // stored one starts out nominal, so a machine already under strain is reported at the
        // first poll.
        if (std::exchange(last_, now) != now)
            notify(callbacks_.conditionsChanged, now);
    }

    SystemWatch::Callbacks callbacks_;
    SystemConditions last_;
    Timer poll_;
};

SystemWatch::SystemWatch(Callbacks callbacks)
    : listener_(std::make_unique<SystemListener>(std::move(callbacks)))
{
}
// Defined here because the header only declares the listener, and deleting it needs the full type.
SystemWatch::~SystemWatch() = default;

} // namespace sollerin

#include "SystemConditions.moc"
