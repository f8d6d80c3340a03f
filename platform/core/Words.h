#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace sollerin {

template <typename Enum>
struct WordRow {
    Enum value;
    const char* word;
};

// The one table of an enumeration's raw words, serving both directions:
//     inline constexpr auto modeWords = words<Mode>({{Mode::off, "off"}, {Mode::natural, "natural"}});
template <typename Enum, std::size_t Count>
struct Words {
    std::array<WordRow<Enum>, Count> rows;

    QString word(Enum value) const
    {
        for (const auto& row : rows) {
            if (row.value == value)
                return QString::fromUtf8(row.word);
        }
        return {};
    }

    // Takes an optional so that it can be handed `textAt` directly.
    std::optional<Enum> parse(const std::optional<QString>& text) const
    {
        for (const auto& row : rows) {
            if (text && *text == row.word)
                return row.value;
        }
        return std::nullopt;
    }

    constexpr std::array<Enum, Count> cases() const
    {
        std::array<Enum, Count> values{};
        for (std::size_t index = 0; index < Count; ++index)
            values[index] = rows[index].value;
        return values;
    }

    QStringList allWords() const
    {
        QStringList all;
        for (const auto& row : rows)
            all.append(QString::fromUtf8(row.word));
        return all;
    }
};

template <typename Enum, std::size_t Count>
constexpr Words<Enum, Count> words(const WordRow<Enum> (&rows)[Count])
{
    return {std::to_array(rows)};
}

// `isOneOf(phase, Phase::opening, Phase::paired)`
template <typename T, typename... Choices>
constexpr bool isOneOf(const T& value, const Choices&... choices)
{
    return ((value == choices) || ...);
}

} // namespace sollerin
