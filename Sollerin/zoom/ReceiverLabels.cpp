/*
 * Turns the texts of Zoom's audio controls and participant entries into a device name, a menu
 * option or a verdict on the local name. The functions keep no state and compare whole, fixed
 * phrases. What doesn't fit a phrase, or fits it with two different answers, comes back as no
 * value or as "unknown", so callers never act on a guess.
 */
#include "Sollerin/zoom/ReceiverLabels.h"

#include "platform/core/Text.h"

#include <QSet>

namespace sollerin::ReceiverLabels {
namespace {

constexpr qsizetype maxNameUtf8Bytes = 192;
constexpr int maxMenuItems = 180;

bool isName(const QString& text)
{
    return !text.isEmpty() && text.toUtf8().size() <= maxNameUtf8Bytes && text == text.trimmed() &&
           !hasControlCharacter(text);
}

// Plain decimal digits only: a sign or a blank is not part of how Zoom counts its items.
bool isPosition(const QString& text)
{
    // Nine digits at most keep toInt() within range. "3 of 12" passes, while "0 of 12", "13 of 12"
    // and "1 of 181" fail the range test below.
    if (!matchesWhole(text, "[0-9]{1,9} of [0-9]{1,9}"))
        return false;
    const int position = text.section(' ', 0, 0).toInt();
    const int count = text.section(' ', 2, 2).toInt();
    return position >= 1 && position <= count && count <= maxMenuItems;
}

} // namespace

std::optional<QString> device(const QStringList& texts, ReceiverDirection direction)
{
    const auto prefixes = direction == ReceiverDirection::microphone
                              ? QStringList{"Current microphone, ", "Microphone Current microphone, "}
                              : QStringList{"Current speaker, ", "Speaker Current speaker, "};
    // A set, so a name repeated in several texts counts once, while two different names give no
    // answer.
    QSet<QString> names;
    for (const auto& text : texts) {
        for (const auto& prefix : prefixes) {
            if (const auto name = text.mid(prefix.size()); text.startsWith(prefix) && isName(name))
                names.insert(name);
        }
    }
    return names.size() == 1 ? std::optional(*names.begin()) : std::nullopt;
}

std::optional<Option> option(const QStringList& texts)
{
    for (const auto& text : texts) {
        for (const bool selected : {true, false}) {
            // "BlackHole 2ch, Selected, Menu item, 3 of 12" splits into the name and "3 of 12". A
            // text that holds the separator twice gives three parts and is passed over.
            const auto parts = text.split(selected ? ", Selected, Menu item, " : ", not selected, Menu item, ");
            if (parts.size() == 2 && isName(parts[0]) && isPosition(parts[1]))
                return Option{parts[0], selected};
        }
    }
    return std::nullopt;
}

QString localName(const QStringList& labels, const QString& expected)
{
    QStringList candidates;
    for (const auto& label : labels) {
        for (const QString suffix : {" (me)", " (Co-host, me)", " (Host, me)"}) {
            if (label.endsWith(suffix))
                candidates.append(label.chopped(suffix.size()));
        }
    }

    const QString mark = " - Sollerin™";
    // Two entries marked as the local participant are as useless as none, and a name without the
    // mark can't be compared.
    if (candidates.size() != 1 || !isName(expected) || !expected.endsWith(mark) || !candidates.first().endsWith(mark))
        return "unknown";
    return candidates.first() == expected ? "match" : "different";
}

} // namespace sollerin::ReceiverLabels
