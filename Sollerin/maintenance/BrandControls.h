#pragma once

#include "Sollerin/common/Reply.h"
#include "Sollerin/video/Brand.h"
#include "platform/core/Lifetime.h"

#include <QPointer>

class QWidget;

namespace sollerin {

class BrandPanel;
class Defaults;

// Owns the brand that the webcam frame carries: stores it, lets the user edit it in a panel, and answers the paired
// assistant's "branding" tool. Main thread.
class BrandControls {
public:
    struct Caller {
        // False while the device route is busy.
        bool idle;
        // Asked again when a file pick ends.
        std::function<bool()> authorized;
    };

    BrandControls(QWidget* window, Defaults& defaults);
    ~BrandControls();

    std::function<void()> changed;

    // The brand to draw; null for the product's own.
    std::shared_ptr<const Brand> brand() const { return enabled_ ? selected_ : nullptr; }
    bool isOpen() const;
    qint64 changes() const { return revision_ - 1; }

    void show();
    void close();
    Reply dispatch(const Json& request, const Caller& caller);

private:
    enum class PickGoal { preview, apply };

    Reply status() const;
    std::expected<void, Refusal> perform(const QString& action, const Json& request, const Caller& caller);

    void apply(std::shared_ptr<const Brand> brand);
    void disable();
    void forgetBrand();
    void commit();

    bool present(std::shared_ptr<const Brand> brand);
    void makeCard();
    void refresh();
    bool pick(const QString& name, QWidget* parent, PickGoal goal, std::function<bool()> authorized);
    void take(const QString& name, const QByteArray& png, PickGoal goal);

    QPointer<QWidget> window_;
    Defaults& defaults_;
    std::shared_ptr<const Brand> selected_;
    bool enabled_ = false;
    qint64 revision_ = 1;
    std::unique_ptr<BrandPanel> card_;
    // The open file pick, if there is one.
    QPointer<QWidget> picker_;
    Lifetime pick_;
};

} // namespace sollerin
