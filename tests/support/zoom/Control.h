#pragma once

#include <QLabel>

#include <atk/atk.h>

#include <functional>

namespace sollerin {

// A part of the stand-in meeting client's interface; one without a parent is a window. Like the real client it draws
// its own controls and tells accessibility what each is. It does so through ATK, because Qt 6.4 can publish neither
// identifiers nor scroll areas.
class Control : public QLabel {
public:
    Control(AtkRole role, const QString& label, std::function<void()> action = {});
    ~Control() override;

    // Puts the application on the accessibility bus in Qt's place. Call it before any window is made.
    static void publishAll();

    // Takes ownership.
    Control* add(Control* child);
    void setLabel(const QString& label);
    AtkObject* accessible() const { return accessible_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    const std::function<void()> action;

protected:
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    AtkObject* accessible_;
};

} // namespace sollerin
