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

bool isPosition(const QString& text)
{
    const auto numbers = text.split(" of ");
    const auto number = [&](qsizetype index) {
        return numbers[index] == numbers[index].trimmed() ? numbers[index].toInt() : 0;
    };
    return numbers.size() == 2 && number(0) >= 1 && number(0) <= number(1) && number(1) <= maxMenuItems;
}

} // namespace

std::optional<QString> device(const QStringList& texts, ReceiverDirection direction)
{
    const auto prefixes = direction == ReceiverDirection::microphone
                              ? QStringList{"Current microphone, ", "Microphone Current microphone, "}
                              : QStringList{"Current speaker, ", "Speaker Current speaker, "};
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
    if (candidates.size() != 1 || !isName(expected) || !expected.endsWith(mark) || !candidates.first().endsWith(mark))
        return "unknown";
    return candidates.first() == expected ? "match" : "different";
}

} // namespace sollerin::ReceiverLabels
