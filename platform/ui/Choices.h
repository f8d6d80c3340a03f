#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <QComboBox>
#include <QSlider>

// Controls that pick a value. Setting one from code fires no action.
namespace sollerin::ui {

// A pop-up list. `currentIndex`, `setCurrentIndex`, `addItem`, `setItemText` and `clear` are Qt's.
class PopUp : public QComboBox {
public:
    explicit PopUp(const QStringList& items = {}, Action action = {});

    Action action;

    void setItemEnabled(int index, bool enabled);
    bool isItemEnabled(int index) const;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* event) override;
};

// A row of segments of which one is selected.
class Segmented : public View {
public:
    explicit Segmented(const QStringList& titles, Action action = {});

    Action action;

    // -1 while none is selected.
    int selected() const;
    void setSelected(int index);
    QAbstractButton* segment(int index) const { return segments_[index]; }
    // The segments share the frame in these proportions; equally at first.
    void setWidths(const QList<double>& widths);

protected:
    void draw(QPainter& painter) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void placeSegments();

    QList<QAbstractButton*> segments_;
    QList<double> widths_;
};

// A horizontal slider over real numbers. Its action runs all through a drag.
class Slider : public QSlider {
public:
    // With `ticks` it shows that many marks and stops only on them.
    Slider(double lowest, double highest, int ticks = 0, Action action = {});

    Action action;
    // Replaces the standard track. The rectangle runs from the knob's first centre to its last.
    std::function<void(QPainter&, const QRectF& track)> drawTrack;

    double number() const;
    void setNumber(double number);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QRectF track() const;

    double lowest_;
    double highest_;
    int ticks_;
    bool setting_ = false;
};

} // namespace sollerin::ui
