#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QStringList>

namespace sollerin {

// A file manager on the session bus, on a connection of its own, that remembers the items it was asked to show.
// Main thread; it leaves the bus when it goes.
class FakeFileManager : public QDBusVirtualObject {
public:
    FakeFileManager();
    ~FakeFileManager() override;

    bool isServing() const { return serving_; }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    QStringList shown;

private:
    QDBusConnection bus_;
    bool serving_ = false;
};

} // namespace sollerin
