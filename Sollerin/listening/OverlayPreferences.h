#pragma once

#include "platform/core/Json.h"

#include <QStringList>

#include <map>
#include <set>
#include <vector>

namespace sollerin {

// From activity id to caption.
using Captions = std::map<QString, QString>;
using IdSet = std::set<QString>;

// What the avatar's badge can show, and where.
struct OverlayCatalog {
    struct Activity {
        QString id;
        QString icon;
        QString caption;
    };
    struct Corner {
        QString id;
        QString title;
    };

    std::vector<Activity> activities;
    std::vector<Corner> corners;
    Captions frenchCaptions;

    // The activities that report the paired chat's own progress. Their captions are fixed.
    static inline const IdSet chatObservations = {"contactingChat", "waitingForChat", "chatAnswered",
                                                  "chatUnavailable"};

    // Every badge and corner that the avatar's picture has.
    static OverlayCatalog standard();

    IdSet activityIds() const;
    bool hasCorner(const QString& id) const;
    Json inOrder(const IdSet& ids) const;

    // Each answers the accepted value, or none.
    std::optional<IdSet> validSelection(const Json& value) const;
    std::optional<QString> validCorner(const Json& value) const;
    std::optional<Captions> validCaptions(const Json& value) const;

    // Without the captions that are fixed or reserved, or that are the other built-in language's.
    Captions compatibleCaptions(Captions captions, const QString& language) const;
};

// How the user wants the badge to look.
struct OverlayPreferences {
    IdSet activities;
    QString corner = "middleLeft";
    // The language and flag of the manual mode.
    QString language = "en";
    QString countryCode;
    QString languageMode = "automatic";
    // The flag for English in the automatic mode.
    QString englishCountryCode = "US";
    std::map<QString, Captions> captionsByLanguage;
    bool showAgent = true;
    bool showModel = true;
    bool showVersion = true;
    bool closeEyesWhenDisconnected = true;
    int maxWidth = 240;

    struct Loaded;
    static Loaded load(const Json& stored, const OverlayCatalog& catalog);
    // These preferences with those of a request in their place; none when one of them is invalid.
    std::optional<OverlayPreferences> applying(const Json& request, const OverlayCatalog& catalog) const;

    Json fields(const OverlayCatalog& catalog) const;
    Json storedFields(const OverlayCatalog& catalog) const;
    Captions captions(const QString& ofLanguage) const;
    bool followsVoice() const { return languageMode == "automatic"; }
};

struct OverlayPreferences::Loaded {
    OverlayPreferences preferences;
    // False when a stored value had to be replaced.
    bool valid = true;
};

// The flags that can be shown.
const QStringList& overlayCountryCodes();
std::optional<QString> validModelLabel(const Json& value);
Json captionsJson(const Captions& captions);

} // namespace sollerin
