#pragma once

#include "platform/ui/Theme.h"

#include <QImage>
#include <QRectF>
#include <QStringList>

class QPainter;

// Our own line icons, by name. To add one, add a row to the table in Symbols.cpp. Usable from any thread.
namespace sollerin::ui {

// Draws the symbol as large as fits, centred in `box`. An unknown name draws nothing and answers false.
bool drawSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color,
                Weight weight = Weight::medium);
// A square picture of the symbol, null for an unknown name.
QImage symbolImage(const QString& name, int pixels, const QColor& color, Weight weight = Weight::medium);
// The side of the square that a symbol needs beside text of that font size.
double symbolSide(double fontSize);
QStringList symbolNames();

} // namespace sollerin::ui
