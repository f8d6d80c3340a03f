#pragma once

#include <QStringList>

#include <vector>

namespace sollerin {

struct LanguageGuess {
    // An ISO 639 code.
    QString language;
    double probability = 0;
};

// At most two guesses, the likelier first; none when the text gives too little to go by.
std::vector<LanguageGuess> guessLanguages(const QString& text);

// The two- and three-letter codes of ISO 639, and the officially assigned two-letter codes of ISO 3166-1.
const QStringList& isoLanguageCodes();
const QStringList& isoCountryCodes();

// In the user's language; empty when there is no name for the code.
QString regionName(const QString& code);

} // namespace sollerin
