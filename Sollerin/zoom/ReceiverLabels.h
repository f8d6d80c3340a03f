#pragma once

#include "Sollerin/zoom/ReceiverClient.h"

#include <QStringList>

// What the labels of Zoom's audio settings and participants list say. Only the exact English spelling is understood.
namespace sollerin::ReceiverLabels {

struct Option {
    QString name;
    bool selected = false;

    bool operator==(const Option&) const = default;
};

// The device that a button's texts name for a direction.
std::optional<QString> device(const QStringList& texts, ReceiverDirection direction);
// The device that a menu item offers.
std::optional<Option> option(const QStringList& texts);
// "match", "different" or "unknown": how the entry marked as the local participant compares with the expected name.
QString localName(const QStringList& labels, const QString& expected);

} // namespace sollerin::ReceiverLabels
