#pragma once

#include "platform/access/Accessible.h"

#include <gio/gio.h>

#include <QByteArray>

#include <map>
#include <mutex>

namespace sollerin {

// A counted reference to a D-Bus value.
class BusValue {
public:
    explicit BusValue(GVariant* owned);

    GVariant* get() const { return value_.get(); }
    size_t size() const { return g_variant_n_children(get()); }
    BusValue operator[](size_t index) const { return BusValue(g_variant_get_child_value(get(), index)); }
    QByteArray bytes() const { return g_variant_get_string(get(), nullptr); }
    QString text() const { return QString::fromUtf8(bytes()); }

private:
    std::shared_ptr<GVariant> value_;
};

struct BusObject {
    QByteArray owner;
    QByteArray path;

    // From a value of the type (so).
    static BusObject from(const BusValue& reference) { return {reference[0].bytes(), reference[1].bytes()}; }

    bool operator==(const BusObject&) const = default;
};

// The connection to the accessibility bus. The AT-SPI client library is bound to one thread and one event loop, so the
// bus is spoken directly: these calls block only their caller and are safe on any thread.
class AccessBus {
public:
    enum class Failure { unsupported, failed };
    using Answer = std::expected<BusValue, Failure>;

    // The process-wide connection, made again after the bus has gone.
    static std::shared_ptr<AccessBus> shared();

    explicit AccessBus(GDBusConnection* owned);

    // An answer of another type than `answerType` counts as a failure.
    Answer call(const BusObject& object, const char* interface, const char* method, GVariant* arguments,
                const char* answerType, std::chrono::milliseconds timeout) const;
    Accessed<pid_t> processOf(const QByteArray& owner, std::chrono::milliseconds timeout);

private:
    std::shared_ptr<GDBusConnection> connection_;
    std::mutex mutex_;
    // A bus never gives the same unique name out twice.
    std::map<QByteArray, pid_t> processes_;
};

} // namespace sollerin
