#pragma once

#include "platform/ui/Theme.h"

#include <QCheckBox>
#include <QPushButton>

#include <functional>

namespace sollerin::ui {

using Action = std::function<void()>;

// `title` as Qt's buttons and menus must be given it to show "&" as it is.
QString withoutMnemonic(QString title);

// A push button. Its identifier is its `objectName`; `click()` presses it from code. Use `setTitle`, not `setText`.
class Button : public QPushButton {
public:
    explicit Button(const QString& title = {}, Action action = {});

    Action action;

    void setTitle(const QString& title);
    QString title() const { return title_; }
    // Colours the rounded bezel and makes the title white. An invalid colour gives the plain bezel back.
    void setBezelColor(const QColor& color);
    // The colour of title and symbol.
    void setTint(const QColor& color);
    // Replaces the bezel with a flat face over the whole frame; `color::clear` makes the button borderless.
    void setFace(const QColor& color, double radius = 0);
    // A symbol before the title, as large as suits text of `fontSize`.
    void setSymbol(const QString& name, int fontSize, Weight weight = Weight::medium);
    QString symbol() const { return symbol_; }
    void setTitleAlignment(Qt::Alignment alignment);

    // `Qt::Key_Return` or `Qt::Key_Escape`, heard anywhere in the button's `Window`; `Qt::Key_unknown` for none.
    void setKeyEquivalent(Qt::Key key);
    Qt::Key keyEquivalent() const { return key_; }

    // The width of title and symbol at full size, in design points.
    double contentWidth() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    QColor bezelColor() const;
    QColor contentColor() const;
    void drawFlatFace(QPainter& painter, const QRectF& area) const;
    void drawContent(QPainter& painter, const QRectF& face) const;

    QString title_;
    QString symbol_;
    double symbolSide_ = 0;
    Weight symbolWeight_ = Weight::medium;
    QColor bezel_;
    QColor tint_;
    QColor face_;
    double faceRadius_ = 0;
    Qt::Alignment alignment_ = Qt::AlignHCenter;
    Qt::Key key_ = Qt::Key_unknown;
};

// A check box with a wrapping title. `setChecked` fires no action; a click does.
class CheckBox : public QCheckBox {
public:
    explicit CheckBox(const QString& title = {}, Action action = {});

    Action action;

    void setTitle(const QString& title);
    QString title() const { return title_; }
    void setTint(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    QString title_;
    QColor tint_ = color::label;
};

} // namespace sollerin::ui
