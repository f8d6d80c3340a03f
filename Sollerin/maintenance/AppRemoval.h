#pragma once

#include "platform/core/Lifetime.h"

#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace sollerin {

class Download;
struct VendorUninstaller;

// Takes one optional component, or the application itself, off the machine after the user has reviewed it in a sheet.
// The components are "blackhole2", "blackhole16", "driver", "runtime" and "trashApp". Main thread.
class AppRemoval {
public:
    // `driverFolder` is where separately installed audio drivers lie.
    explicit AppRemoval(QString driverFolder = "/Library/Audio/Plug-Ins/HAL/");
    ~AppRemoval();

    std::function<bool()> idle = [] { return false; };
    // Gets the one sentence that ends each removal. A cancelled sheet reports nothing.
    std::function<void(const QString&)> completion;

    // The optional components that are present.
    QStringList available() const;
    bool busy() const { return busy_; }
    void review(const QString& component, QWidget* window);

private:
    std::optional<QString> target(const QString& component) const;
    void confirm(const QString& component, const QString& location);
    void trash(const QString& component, const QString& location);
    void prepareVendor(const QString& component, const VendorUninstaller& vendor);
    void openVendor(const QString& component, const VendorUninstaller& vendor, const std::optional<QString>& file);
    void finish(const QString& sentence);

    const QString driverFolder_;
    bool busy_ = false;
    std::unique_ptr<Download> download_;
    Lifetime lifetime_;
};

} // namespace sollerin
