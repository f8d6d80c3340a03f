/*
 * Turns the settings of the overlay into checked values and back into JSON. A `Reader` takes each
 * member that is present through its validation rule; `load` replaces bad members by fallbacks and
 * reports that it had to, while `applying` refuses the whole request. The catalog supplies the
 * known activities, corners and standard captions that the rules check against. Captions are kept
 * per language, so the language has to be read before the captions can be filed.
 */
#include "Sollerin/listening/OverlayPreferences.h"

#include "Sollerin/video/AvatarSignalBadge.h"
#include "platform/core/Text.h"
#include "platform/core/Words.h"
#include "platform/language/Language.h"

#include <QRegularExpression>

namespace sollerin {
namespace {

// `storedFields` writes this number, and `upgradedSelection` reads it back to tell which catalog a
// selection was made from; settings at the current number are not upgraded.
constexpr int catalogVersion = 5;

template <typename Test>
std::optional<QString> textWhere(const Json& value, Test test)
{
    const auto text = asText(value);
    return text && test(*text) ? text : std::nullopt;
}

std::optional<QString> validLanguage(const Json& value)
{
    // The empty text passes too; otherwise two or three lowercase letters are needed.
    return textWhere(value, [](const QString& text) { return matchesWhole(text, "(?:[a-z]{2,3})?"); });
}

std::optional<QString> validCountry(const Json& value)
{
    return textWhere(value, [](const QString& text) { return text.isEmpty() || overlayCountryCodes().contains(text); });
}

std::optional<QString> validMode(const Json& value)
{
    return textWhere(value, [](const QString& text) { return isOneOf(text, "automatic", "manual"); });
}

std::optional<QString> validEnglishCountry(const Json& value)
{
    return textWhere(value, [](const QString& text) { return isOneOf(text, "US", "GB"); });
}

std::optional<int> validWidth(const Json& value)
{
    const auto width = asInteger(value);
    return width && *width >= 160 && *width <= 280 ? std::optional<int>(*width) : std::nullopt;
}

bool isTidy(const QString& text)
{
    return text == text.trimmed() && !text.contains("  ");
}

bool isValidCaption(const QString& caption)
{
    // Bytes and visible characters are limited separately: 44 characters of three bytes each make
    // 132 bytes and fail. An empty caption fails too, as it has no letter.
    return utf8Count(caption) <= 128 && graphemeCount(caption) <= 44 && isTidy(caption) &&
           !hasDefaultIgnorable(caption) && containsMatch(caption, R"(\p{L})") &&
           !containsMatch(caption, R"([^\p{L}\p{M}\p{Nd} .,!?…:;’'()\-–—،؛؟。、「」？！])");
}

// Only the application may say what the paired chat is doing, in English or in French.
bool isReservedChatLabel(const QString& text)
{
    static const QRegularExpression notLetters("[^a-z]");
    // Decomposing comes before the removal, so that "Chat lié" loses only its accent and the space
    // and becomes "chatlie"; the other way round it would lose the whole é.
    const QString letters = text.normalized(QString::NormalizationForm_KD).toLower().remove(notLetters);
    return letters.contains("pairedchat") || letters.contains("chatlie");
}

// Reads the members of a dictionary that are present into their fields, and notes whether any of them was invalid.
struct Reader {
    const Json& source;
    bool valid = true;

    // The fallback's type is kept out of deduction, so `{}` and plain string literals convert to
    // the type of the field.
    template <typename Value, typename Rule>
    void read(std::string_view key, Value& field, Rule rule, std::type_identity_t<Value> fallback)
    {
        const Json* given = memberAt(source, key);
        if (!given)
            return;
        const std::optional<Value> accepted = rule(*given);
        // One bad member marks the whole read as invalid, but the members after it are still read.
        valid = valid && accepted.has_value();
        field = accepted.value_or(fallback);
    }

    // Everything but the captions, which depend on the language that was read.
    void readInto(OverlayPreferences& preferences, const OverlayCatalog& catalog)
    {
        read("activities", preferences.activities, std::bind_front(&OverlayCatalog::validSelection, &catalog), {});
        read("corner", preferences.corner, std::bind_front(&OverlayCatalog::validCorner, &catalog), "middleLeft");
        read("language", preferences.language, validLanguage, "en");
        read("countryCode", preferences.countryCode, validCountry, "");
        // Naming a language or a country implies the manual mode. This has to come before the next
        // line, where an explicit "automatic" still wins.
        if (hasKey(source, "language") || hasKey(source, "countryCode"))
            preferences.languageMode = "manual";
        read("languageMode", preferences.languageMode, validMode, "manual");
        read("englishCountryCode", preferences.englishCountryCode, validEnglishCountry, "US");
        read("showAgent", preferences.showAgent, asBool, false);
        read("showModel", preferences.showModel, asBool, false);
        read("showVersion", preferences.showVersion, asBool, false);
        read("closeEyesWhenDisconnected", preferences.closeEyesWhenDisconnected, asBool, true);
        read("maxWidth", preferences.maxWidth, validWidth, 240);
    }

    Captions captions(Captions ifAbsent, const OverlayCatalog& catalog)
    {
        // Captions that are given but invalid become an empty set; `ifAbsent` survives only when
        // the member is missing.
        read("captions", ifAbsent, std::bind_front(&OverlayCatalog::validCaptions, &catalog), {});
        return ifAbsent;
    }
};

std::optional<std::map<QString, Captions>> validCaptionsByLanguage(const OverlayCatalog& catalog, const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    std::map<QString, Captions> all;
    for (const auto& [key, entry] : value.items()) {
        const auto language = validLanguage(key);
        const auto captions = catalog.validCaptions(entry);
        // One bad language or caption set rejects all of them.
        if (!language || !captions)
            return std::nullopt;
        all[*language] = *captions;
    }
    return all;
}

// Someone who had chosen everything that an earlier catalog offered also gets what has been added since.
IdSet upgradedSelection(IdSet selection, const Json& stored, const OverlayCatalog& catalog)
{
    IdSet all = catalog.activityIds();
    const auto version = wholeNumberAt(stored, "activityCatalogVersion");
    IdSet earlier = {"listening", "deciding",   "waitingForName", "privacyPaused",
                     "preparing", "replyAudio", "waitingToSpeak"};
    // In this step and the next, a selection is extended only when it equals the full earlier set;
    // leaving out a single activity keeps it as it is.
    if (!hasKey(stored, "activityCatalogVersion") && selection == earlier)
        return all;
    earlier.insert({"disconnected", "notListening"});
    if (version == 2 && selection == earlier)
        return all;
    if (boolAt(stored, "statusOverlay") != true || !isOneOf(version, 3, 4))
        return selection;

    // An empty selection stays empty here; any other gains this one activity, even when it was not
    // complete.
    if (version == 3 && all.contains("changingHost") && !selection.empty())
        selection.insert("changingHost");
    earlier = all;
    const auto added =
        std::erase_if(earlier, [](const QString& id) { return OverlayCatalog::chatObservations.contains(id); });
    // The count shows whether the catalog offers every chat observation. If so, a selection that
    // lacks only those gets them, including one that the insertion above has just completed.
    return added == OverlayCatalog::chatObservations.size() && selection == earlier ? all : selection;
}

} // namespace

const QStringList& overlayCountryCodes()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const QStringList codes = isoCountryCodes() + QStringList{"EU", "UN"};
    return codes;
}

std::optional<QString> validModelLabel(const Json& value)
{
    return textWhere(value, [](const QString& label) {
        // An empty label passes; any other needs a letter or a digit, so "--" is refused.
        return label.isEmpty() || (matchesWhole(label, "[A-Za-z0-9 ._/-]{1,28}") &&
                                   containsMatch(label, "[A-Za-z0-9]") && isTidy(label) && !isReservedChatLabel(label));
    });
}

Json captionsJson(const Captions& captions)
{
    Json object = Json::object();
    for (const auto& [id, caption] : captions)
        object[id.toStdString()] = caption;
    return object;
}

OverlayCatalog OverlayCatalog::standard()
{
    OverlayCatalog catalog;
    for (const auto& badge : allSignalBadges()) {
        // The badge order becomes the order of `activities`, which `inOrder` writes out.
        catalog.activities.push_back({badge.rawValue, badge.icon, badge.caption});
        catalog.frenchCaptions[badge.rawValue] = badge.french;
    }
    for (const auto corner : badgeCornerWords.cases())
        catalog.corners.push_back({badgeCornerWords.word(corner), badgeCornerCaptions.word(corner)});
    return catalog;
}

IdSet OverlayCatalog::activityIds() const
{
    IdSet ids;
    for (const auto& activity : activities)
        ids.insert(activity.id);
    return ids;
}

bool OverlayCatalog::hasCorner(const QString& id) const
{
    return std::ranges::find(corners, id, &Corner::id) != corners.end();
}

Json OverlayCatalog::inOrder(const IdSet& ids) const
{
    Json list = Json::array();
    // Walking the catalog instead of the set gives the catalog's order and leaves out unknown ids.
    for (const auto& activity : activities) {
        if (ids.contains(activity.id))
            list.push_back(activity.id);
    }
    return list;
}

std::optional<IdSet> OverlayCatalog::validSelection(const Json& value) const
{
    const auto list = asTextList(value);
    if (!list)
        return std::nullopt;
    IdSet selection(list->begin(), list->end());
    // A set drops duplicates, so a smaller size than the list's reveals them. `includes` needs
    // both ranges sorted alike, which two sets of the same type are.
    if (std::ssize(selection) != list->size() || !std::ranges::includes(activityIds(), selection))
        return std::nullopt;
    return selection;
}

std::optional<QString> OverlayCatalog::validCorner(const Json& value) const
{
    return textWhere(value, [this](const QString& id) { return hasCorner(id); });
}

std::optional<Captions> OverlayCatalog::validCaptions(const Json& value) const
{
    if (!value.is_object())
        return std::nullopt;
    const IdSet ids = activityIds();
    Captions captions;
    for (const auto& [key, entry] : value.items()) {
        const QString id = QString::fromStdString(key);
        const auto caption = textWhere(entry, isValidCaption);
        if (!ids.contains(id) || !caption)
            return std::nullopt;
        captions[id] = *caption;
    }
    return captions;
}

Captions OverlayCatalog::compatibleCaptions(Captions captions, const QString& language) const
{
    // Curly and straight apostrophes count as equal in the comparisons below.
    const auto plain = [](QString text) { return text.replace(u'’', u'\''); };
    const auto isOtherLanguages = [&](const QString& id, const QString& caption) {
        const auto english = std::ranges::find(activities, id, &Activity::id);
        const bool isEnglish = english != activities.end() && plain(english->caption) == plain(caption);
        const bool isFrench = frenchCaptions.contains(id) && plain(frenchCaptions.at(id)) == plain(caption);
        // A standard French caption is dropped under English and the reverse, but a wording shared
        // by both languages stays. Under another language, such as "de", neither is dropped.
        if (isOneOf(language, "en", "eng"))
            return isFrench && !isEnglish;
        return isOneOf(language, "fr", "fra", "fre") && isEnglish && !isFrench;
    };
    std::erase_if(captions, [&](const auto& entry) {
        const auto& [id, caption] = entry;
        return chatObservations.contains(id) || isReservedChatLabel(caption) || isOtherLanguages(id, caption);
    });
    return captions;
}

OverlayPreferences::Loaded OverlayPreferences::load(const Json& stored, const OverlayCatalog& catalog)
{
    OverlayPreferences loaded{.activities = catalog.activityIds()};
    Reader reader{stored};
    // The top-level captions carry no language of their own. They are read first because they
    // imply the manual mode, which a stored `languageMode` then overrides in `readInto`.
    const Captions legacyCaptions = reader.captions({}, catalog);
    if (!legacyCaptions.empty())
        loaded.languageMode = "manual";
    reader.readInto(loaded, catalog);
    reader.read("captionsByLanguage", loaded.captionsByLanguage,
                std::bind_front(validCaptionsByLanguage, std::cref(catalog)), {});
    loaded.activities = upgradedSelection(loaded.activities, stored, catalog);

    // Top-level captions go under the language just read, unless `captionsByLanguage` already has
    // an entry for it, which wins.
    loaded.captionsByLanguage.try_emplace(loaded.language, legacyCaptions);
    for (auto& [language, captions] : loaded.captionsByLanguage)
        captions = catalog.compatibleCaptions(captions, language);
    // `try_emplace` may have added an empty entry, and the filter may have emptied others.
    std::erase_if(loaded.captionsByLanguage, [](const auto& entry) { return entry.second.empty(); });
    return {loaded, reader.valid};
}

std::optional<OverlayPreferences> OverlayPreferences::applying(const Json& request, const OverlayCatalog& catalog) const
{
    OverlayPreferences changed = *this;
    Reader reader{request};
    reader.readInto(changed, catalog);
    // Without captions in the request, those held for the new language apply; captions in the
    // request replace them as a whole.
    const Captions wording = reader.captions(captions(changed.language), catalog);
    // Wording that the filter would shorten is refused, not silently cut.
    if (!reader.valid || catalog.compatibleCaptions(wording, changed.language) != wording)
        return std::nullopt;

    // Empty wording removes the language's entry, just as `load` keeps no empty ones.
    if (wording.empty())
        changed.captionsByLanguage.erase(changed.language);
    else
        changed.captionsByLanguage[changed.language] = wording;
    return changed;
}

Captions OverlayPreferences::captions(const QString& ofLanguage) const
{
    const auto found = captionsByLanguage.find(ofLanguage);
    return found == captionsByLanguage.end() ? Captions() : found->second;
}

Json OverlayPreferences::fields(const OverlayCatalog& catalog) const
{
    return {{"activities", catalog.inOrder(activities)},
            {"corner", corner},
            {"captions", captionsJson(captions(language))},
            {"language", language},
            {"countryCode", countryCode},
            {"languageMode", languageMode},
            {"englishCountryCode", englishCountryCode},
            {"showAgent", showAgent},
            {"showModel", showModel},
            {"showVersion", showVersion},
            {"closeEyesWhenDisconnected", closeEyesWhenDisconnected},
            {"maxWidth", maxWidth}};
}

Json OverlayPreferences::storedFields(const OverlayCatalog& catalog) const
{
    // The other languages' captions and the version go only into the stored form; `load` reads
    // them back to restore the wording and to upgrade the selection.
    Json all = Json::object();
    for (const auto& [tag, wording] : captionsByLanguage)
        all[tag.toStdString()] = captionsJson(wording);
    return merged(fields(catalog), {{"captionsByLanguage", all}, {"activityCatalogVersion", catalogVersion}});
}

} // namespace sollerin
