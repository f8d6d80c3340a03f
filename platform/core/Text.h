#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace sollerin {

// The four units that text limits are given in. `QString::size` counts UTF-16 units.
qsizetype graphemeCount(const QString& text);
qsizetype utf8Count(const QString& text);

QStringList graphemes(const QString& text);
// For category tests (`QChar::category(char32_t)`), which must see whole scalars and not surrogates.
std::u32string scalars(const QString& text);

// The longest start of `text` within the limit; no scalar is cut in two.
QString prefixGraphemes(const QString& text, qsizetype count);
QString prefixScalars(const QString& text, qsizetype count);

// Whether any scalar is a control or format character (categories Cc and Cf).
bool hasControlCharacter(const QString& text);
// Whether any scalar is drawn as nothing: zero-width characters, joiners, soft hyphens and the like.
bool hasDefaultIgnorable(const QString& text);
// Whether any scalar ends a line: U+000A to U+000D, U+0085, U+2028 or U+2029.
bool hasLineBreak(const QString& text);

// Patterns are Perl-style with Unicode properties, compiled once. `matchesWhole` anchors the pattern at both ends.
bool matchesWhole(const QString& text, const QString& pattern);
bool containsMatch(const QString& text, const QString& pattern);

// English sentences, trimmed; abbreviations such as "Dr." do not end one.
QStringList sentences(const QString& text);

std::optional<QString> decodeUtf8(QByteArrayView bytes);
// Refuses blanks, missing padding and any character outside the standard alphabet.
std::optional<QByteArray> decodeBase64(const QString& text);
QString encodeBase64(const QByteArray& bytes);

} // namespace sollerin
