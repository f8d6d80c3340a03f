/*
 * Counts, cuts and checks text in the unit that each question needs: UTF-16 units, scalars, or
 * graphemes and sentences found by ICU. Break iterators and compiled patterns are costly to make,
 * so each thread keeps its own, which also avoids locking. The decoders at the end are strict and
 * answer none where Qt would quietly repair or skip bad input.
 */
#include "platform/core/Text.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>

namespace sollerin {
namespace {

using BreakIterator = std::unique_ptr<icu::BreakIterator>;

// ICU and QString both count UTF-16 units, so boundaries serve directly as offsets. An "e" with a
// combining accent followed by "x" has boundaries 0, 2 and 3 and gives two pieces. Without an
// iterator the text stays whole.
QStringList split(const QString& text, const BreakIterator& iterator)
{
    if (!iterator)
        return {text};
    const icu::UnicodeString units(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int>(text.size()));
    iterator->setText(units);
    QStringList pieces;
    for (int start = iterator->first(), end; (end = iterator->next()) != icu::BreakIterator::DONE; start = end)
        pieces.append(text.mid(start, end - start));
    return pieces;
}

// Entries stay for the life of the thread, so patterns should come from a limited set. Use the
// reference before the next call, as an insertion may move it.
const QRegularExpression& compiled(const QString& pattern)
{
    thread_local QHash<QString, QRegularExpression> patterns;
    auto found = patterns.find(pattern);
    if (found == patterns.end())
        found = patterns.insert(pattern, QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption));
    return *found;
}

} // namespace

qsizetype graphemeCount(const QString& text)
{
    return graphemes(text).size();
}
qsizetype utf8Count(const QString& text)
{
    return text.toUtf8().size();
}

QStringList graphemes(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    thread_local const BreakIterator iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return split(text, iterator);
}

std::u32string scalars(const QString& text)
{
    const QList<uint> values = text.toUcs4();
    return {values.begin(), values.end()};
}

QString prefixGraphemes(const QString& text, qsizetype count)
{
    // A grapheme takes at least one unit, so text with no more units than the count needs no
    // splitting.
    return text.size() <= count ? text : graphemes(text).mid(0, count).join(QString());
}

QString prefixScalars(const QString& text, qsizetype count)
{
    qsizetype end = 0;
    // A surrogate pair is taken whole: for "a", an emoji and "b", a count of 2 ends at unit 3. A
    // lone high surrogate at the end overshoots by one, which left() tolerates.
    for (; count > 0 && end < text.size(); --count)
        end += text[end].isHighSurrogate() ? 2 : 1;
    return text.left(end);
}

// Works on scalars so that characters beyond U+FFFF get their own category. Format characters
// count too, among them the zero-width joiner inside many emoji.
bool hasControlCharacter(const QString& text)
{
    return std::ranges::any_of(scalars(text), [](char32_t scalar) {
        const auto category = QChar::category(scalar);
        return category == QChar::Other_Control || category == QChar::Other_Format;
    });
}

bool hasDefaultIgnorable(const QString& text)
{
    return std::ranges::any_of(scalars(text), [](char32_t scalar) {
        return u_hasBinaryProperty(UChar32(scalar), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    });
}

bool hasLineBreak(const QString& text)
{
    // These all lie below U+10000, so testing single units is enough.
    return std::ranges::any_of(text,
                               [](QChar unit) { return QStringView(u"\n\v\f\r\u0085\u2028\u2029").contains(unit); });
}

bool matchesWhole(const QString& text, const QString& pattern)
{
    // Anchoring also groups the pattern, so "a|b" has to match the whole text in either branch.
    return containsMatch(text, QRegularExpression::anchoredPattern(pattern));
}

bool containsMatch(const QString& text, const QString& pattern)
{
    return compiled(pattern).match(text).hasMatch();
}

QStringList sentences(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    // The locale's ss keyword turns on ICU's list of abbreviations, so that "Mr." does not end a
    // sentence.
    thread_local const BreakIterator iterator(icu::BreakIterator::createSentenceInstance("en@ss=standard", status));
    QStringList found;
    for (const QString& piece : split(text, iterator)) {
        if (const QString sentence = piece.trimmed(); !sentence.isEmpty())
            found.append(sentence);
    }
    return found;
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    // An initial byte-order mark is kept as a character; dropping it would make valid input fail
    // the comparison below.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    // Only well-formed input survives the way back unchanged.
    return QByteArrayView(text.toUtf8()) == bytes ? std::optional(text) : std::nullopt;
}

std::optional<QByteArray> decodeBase64(const QString& text)
{
    // Refuses missing padding, which Qt accepts: "QQ==" decodes to "A", while "QQ" gives none.
    // Empty text gives empty bytes.
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(text.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    return result ? std::optional(std::move(result.decoded)) : std::nullopt;
}

QString encodeBase64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace sollerin
