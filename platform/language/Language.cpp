#include "platform/language/Language.h"

#include <QLocale>

#include <cld2/public/compact_lang_det.h>
#include <cstdio>
#include <unicode/locid.h>

namespace sollerin {
namespace {

QStringList listOf(const char* const* codes)
{
    QStringList list;
    for (; *codes; ++codes)
        list << *codes;
    return list;
}

} // namespace

// CLD2 has no probabilities. It tells which share of the text is in each language, and whether that is reliable.
std::vector<LanguageGuess> guessLanguages(const QString& text)
{
    // The detector reads a few bytes past the end of its input.
    const QByteArray bytes = text.toUtf8() + QByteArray(8, '\0');
    CLD2::Language languages[3];
    int percents[3];
    int letterBytes = 0;
    bool reliable = false;
    CLD2::DetectLanguageSummary(bytes.constData(), int(bytes.size() - 8), true, languages, percents, &letterBytes,
                                &reliable);

    std::vector<LanguageGuess> guesses;
    for (int index = 0; reliable && index < 2 && languages[index] != CLD2::UNKNOWN_LANGUAGE; ++index)
        guesses.push_back({CLD2::LanguageCode(languages[index]), percents[index] / 100.0});
    return guesses;
}

const QStringList& isoLanguageCodes()
{
    static const QStringList codes = listOf(icu::Locale::getISOLanguages());
    return codes;
}

const QStringList& isoCountryCodes()
{
    static const QStringList codes = [] {
        QStringList all = listOf(icu::Locale::getISOCountries());
        // Some versions of ICU add codes that are only reserved or privately assigned.
        for (const char* unassigned : {"CQ", "DG", "EA", "IC", "XK"})
            all.removeAll(unassigned);
        return all;
    }();
    return codes;
}

QString regionName(const QString& code)
{
    const QLocale user = QLocale::system();
    const icu::Locale shownIn(user.language() == QLocale::C ? "en" : qPrintable(user.name()));
    icu::UnicodeString units;
    icu::Locale("", qPrintable(code)).getDisplayCountry(shownIn, units);
    const QString name = QString::fromUtf16(units.getBuffer(), units.length());
    return name == code ? QString() : name;
}

} // namespace sollerin
