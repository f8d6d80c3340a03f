/*
 * Keeps the switches for meeting features, the overlay's preferences and the values shown while
 * paired, and numbers their changes. The constructor loads switches and overlay from one stored
 * dictionary, and persist writes both back. synchronize compares a fresh state with previous_,
 * drops paired values that have outlived their pairing, turn or phase, and raises revision_ or
 * begins a new session_. The effective getters combine the overlay's choices with the voice's
 * locale, which setVoiceLanguage takes from a language tag.
 */
#include "Sollerin/listening/MeetingSignals.h"

#include "platform/core/Bundle.h"
#include "platform/core/Text.h"
#include "platform/core/Uuid.h"
#include "platform/language/Language.h"

namespace sollerin {
namespace {

constexpr auto preferencesKey = "sollerin.signals.enabled.v1";

// Empty fields mean unknown; a language may stand without a country.
struct VoiceLocale {
    QString language;
    QString country;
};

VoiceLocale localeOf(QString tag)
{
    if (!matchesWhole(tag, "[A-Za-z]{2,3}(?:[-_][A-Za-z]{4})?(?:[-_](?:[A-Za-z]{2}|[0-9]{3}))?"))
        return {};
    const QStringList parts = tag.replace('_', '-').split('-');
    QString language = parts.first().toLower();
    // The three-letter English and French codes become `en` and `fr`, the forms that
    // effectiveCountryCode compares with.
    if (isOneOf(language, "eng", "fra", "fre"))
        language.truncate(2);
    if (!isoLanguageCodes().contains(language) || isOneOf(language, "und", "zxx", "mis", "mul"))
        return {};

    // `pt_BR` goes on to country BR, while `zh-Hant` and `es-419` end here with the language
    // alone, as their last parts have four and three characters.
    if (parts.size() == 1 || parts.last().size() != 2)
        return {language};
    const QString country = parts.last().toUpper();
    // A country that the overlay does not list voids the language too.
    return overlayCountryCodes().contains(country) ? VoiceLocale{language, country} : VoiceLocale{};
}

} // namespace

// Each id is also a key in the stored preferences, so renaming one loses its saved choice. Planned
// items are neither enabled at load nor stored.
const std::vector<MeetingSignals::Item>& MeetingSignals::items()
{
    static const std::vector<Item> all = {
        {"waitForName", "Wait for my AI’s name", "Require the AI’s name before accepting another question."},
        {"privacyPause", "Privacy pause", "Suspend capture and discard the current turn."},
        {"resumeConversation", "Resume conversation",
         "Listen again within the permission already given for this session."},
        {"holdThought", "Yield the turn", "Discard the current thought and wait for an explicit resume."},
        {"statusOverlay", "Show activity on the avatar",
         "Show one selected activity at a time. Your host’s name, logo and AI disclosure stay visible even when activity is off."},
        {.id = "zoomChatInput",
         .title = "Receive meeting chat",
         .detail =
             "Requires an eligible Zoom chat connection. Only new, consented messages to this host are in scope. History and posting require separate controls.",
         .missingProvider = true},
        {.id = "askToUnmute",
         .title = "Observe a host’s unmute request",
         .detail =
             "Notify the paired chat when Zoom verifies a request for this AI. Any speaking turn still requires its usual permission.",
         .missingProvider = true},
        {.id = "hostPromotion",
         .title = "Host or co-host assignment",
         .detail = "Notify the operator when the meeting provider verifies a role change.",
         .planned = true},
        {.id = "hostHandGrant",
         .title = "Verified host speaking permission",
         .detail = "Recognize a host’s grant for the AI’s current raised hand.",
         .planned = true},
        {.id = "gestureDetection",
         .title = "Visual gestures",
         .detail = "Recognize an agreed visual cue from a consenting participant.",
         .planned = true},
        {.id = "agendaModerator",
         .title = "Agenda moderation",
         .detail = "Suggest a transition or a time extension under the human host’s direction.",
         .planned = true},
    };
    return all;
}

const QString& MeetingSignals::appVersion()
{
    static const QString version =
        validatedAppVersion(textAt(Bundle::main().info(), "CFBundleShortVersionString").value_or(""));
    return version;
}

QString MeetingSignals::validatedAppVersion(const QString& text)
{
    return text.size() <= 24 && matchesWhole(text, R"([0-9]+(?:\.[0-9]+){0,2})") ? text : QString();
}

MeetingSignals::MeetingSignals(Defaults& defaults, OverlayCatalog catalog)
    : prefs_(defaults)
    , catalog_(std::move(catalog))
    , session_(newUuidText().toLower())
{
    const Json stored = prefs_.dictionary(preferencesKey).value_or(Json::object());
    const auto [preferences, valid] = OverlayPreferences::load(stored, catalog_);
    overlay_ = preferences;

    // The badge goes out to other people, so it stays off unless it is a first start or its preferences can be trusted.
    for (const auto& item : items()) {
        const bool isOverlay = item.id == "statusOverlay";
        // With nothing stored the overlay defaults to on; once a dictionary exists, a missing
        // entry means off. Other items default to on unless their provider is missing.
        const bool byDefault = isOverlay ? !prefs_.contains(preferencesKey) : !item.missingProvider;
        if (!item.planned && (valid || !isOverlay) && boolAt(stored, item.id.toStdString()).value_or(byDefault))
            enabled_.insert(item.id);
    }
}

void MeetingSignals::persist() const
{
    Json stored = overlay_.storedFields(catalog_);
    for (const auto& item : items()) {
        if (!item.planned)
            stored[item.id.toStdString()] = isEnabled(item.id);
    }
    prefs_.set(preferencesKey, stored);
}

MeetingSignals::State MeetingSignals::synchronize()
{
    State state = readState();
    const bool samePairing = state.pairing == (previous_ ? previous_->pairing : std::nullopt);
    // Kept so that values cleared below count as a change even when the state is the same.
    const PairingValues before = paired_;
    if (!samePairing || !state.pairing || !canSetModel())
        paired_ = {};
    // A cue lasts for one turn and phase, and until cueUntil_ at the latest.
    if (!previous_ || state.turn != previous_->turn || state.phase != previous_->phase || now() >= cueUntil_)
        paired_.cue.clear();

    // A new pairing starts a new session at revision 1; otherwise a change adds one, however many
    // values differ. The first call does neither.
    if (previous_ && !samePairing) {
        session_ = newUuidText().toLower();
        revision_ = 1;
    } else if (previous_ && (state != previous_ || paired_ != before)) {
        ++revision_;
    }
    previous_ = state;
    return state;
}

QString MeetingSignals::overlayCue()
{
    // Only a cue that is set can have expired, so without one no state is read.
    if (!paired_.cue.isEmpty())
        synchronize();
    return paired_.cue;
}

QString MeetingSignals::overlayModelLabel()
{
    if (!paired_.modelLabel.isEmpty())
        synchronize();
    return paired_.modelLabel;
}

void MeetingSignals::setVoiceLanguage(const std::optional<QString>& tag)
{
    if (tag == voiceTag_)
        return;
    // Compares what is shown, not the tag: with an overlay that follows the voice, going from
    // `en-US` to `en-GB` leaves the country at englishCountryCode.
    const auto shown = [this] { return std::pair(effectiveLanguage(), effectiveCountryCode()); };
    const auto before = shown();
    const auto locale = tag ? localeOf(*tag) : VoiceLocale{};
    voiceTag_ = tag;
    voiceLanguage_ = locale.language;
    voiceCountry_ = locale.country;
    if (shown() != before)
        ++revision_;
}

QString MeetingSignals::effectiveCountryCode() const
{
    if (!overlay_.followsVoice())
        return overlay_.countryCode;
    if (voiceLanguage_ == "en")
        return overlay_.englishCountryCode;
    // For French without a country, a French overlay's own country is used if it has one, else FR.
    // Other languages return theirs, perhaps empty: `de` gives none.
    if (voiceLanguage_ != "fr" || !voiceCountry_.isEmpty())
        return voiceCountry_;
    return overlay_.language == "fr" && !overlay_.countryCode.isEmpty() ? overlay_.countryCode : "FR";
}

Captions MeetingSignals::effectiveCaptions() const
{
    return overlay_.followsVoice() && voiceLanguage_.isEmpty() ? Captions() : overlay_.captions(effectiveLanguage());
}

} // namespace sollerin
