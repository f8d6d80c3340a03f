/*
 * Settles a reply's language in stages: known short phrases first, then a check that there is
 * enough text, then a guess that must be clear. Undecided text gets the fallback, while a clear
 * guess other than English or French gives an empty string.
 */
#include "Sollerin/listening/MeetingSignals.h"

#include "platform/core/Text.h"
#include "platform/language/Language.h"

#include <QRegularExpression>

namespace sollerin {
namespace {

bool saysEnoughToJudge(const QString& text)
{
    static const QRegularExpression notLetters(R"([^\p{L}\p{M}]+)");
    const QStringList words = text.split(notLetters, Qt::SkipEmptyParts);
    const auto isFiller = [](const QString& word) {
        return isOneOf(word, "ah", "oh", "o", "oo", "ee", "uh", "mm", "ok");
    };
    // The count comes first, so `first()` never sees an empty list. "Go go go go" fails as one
    // repeated word.
    return words.size() >= 3 && graphemeCount(words.join("")) >= 8 && words.count(words.first()) != words.size() &&
           !std::ranges::all_of(words, isFiller);
}

} // namespace

std::optional<QString> MeetingSignals::replyLanguage(const QString& text, const std::optional<QString>& fallback)
{
    // Only the ends are trimmed, so "Thank you!" matches a phrase below, but "thank, you" does
    // not.
    static const QRegularExpression ends(R"(\A[\s.!?…]+|[\s.!?…]+\z)", QRegularExpression::UseUnicodePropertiesOption);
    const QString plain = text.normalized(QString::NormalizationForm_C).toLower().remove(ends);
    if (isOneOf(plain, "yes", "i can", "hello", "of course", "good morning", "good evening", "thank you"))
        return "en";
    if (isOneOf(plain, "oui", "je peux", "bonjour", "bien sûr", "bonsoir", "merci"))
        return "fr";
    if (!saysEnoughToJudge(plain))
        return fallback;

    const auto guesses = guessLanguages(text);
    if (guesses.empty() || guesses[0].probability < 0.85 ||
        (guesses.size() > 1 && guesses[0].probability - guesses[1].probability < 0.5))
        return fallback;
    return isOneOf(guesses[0].language, "en", "fr") ? guesses[0].language : QString();
}

} // namespace sollerin
