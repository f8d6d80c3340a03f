/*
 * Answers the signals actions, which list the items of a meeting, read one, apply one or change
 * its settings. dispatch takes one state, finds the item, checks the shape of the request and then
 * its session and revision before it hands over to apply or configure. Both end in announceChange,
 * which raises the revision, notifies and returns a receipt, so the caller learns the number that
 * its next change must quote. The status overlay is the odd item: it takes many more settings,
 * can't be applied, and has a receipt with extra entries.
 */
#include "Sollerin/listening/MeetingSignals.h"

#include "platform/core/Lifetime.h"

namespace sollerin {
namespace {

// With now() at 100, a cue that arrives in configureOverlay gets 104 as its end.
constexpr double cueLifeSeconds = 4;

// The activities that the paired chat may raise as a cue.
const IdSet intents = {"holdingThought", "resuming",     "droppedPoint", "wantsToSpeak", "yielding",
                       "waitingForYou",  "acknowledged", "working",      "longTask",     "unsure",
                       "confirming",     "leaving",      "correction"};

// Judges only which keys are there, not their values. An unknown action fails here, which is what
// lets dispatch treat anything but signals_apply as a configure at its end.
bool hasKeysOfChange(const QString& action, const QString& id, const Json& params)
{
    if (action == "signals_apply")
        return hasExactlyKeys(params, {"session", "revision", "id"});
    if (action != "signals_configure" || !hasKey(params, "enabled"))
        return false;
    if (id != "statusOverlay")
        return hasExactlyKeys(params, {"session", "revision", "id", "enabled"});
    // Keys may be left out here, so this test alone doesn't prove that session, revision and id
    // were sent. dispatch asks for those itself.
    return hasOnlyKeys(params, {"session",
                                "revision",
                                "id",
                                "enabled",
                                "activities",
                                "corner",
                                "captions",
                                "language",
                                "countryCode",
                                "languageMode",
                                "englishCountryCode",
                                "showAgent",
                                "modelLabel",
                                "showModel",
                                "showVersion",
                                "closeEyesWhenDisconnected",
                                "maxWidth",
                                "earcons",
                                "phrases",
                                "cue"});
}

} // namespace

// The order of the tests decides which refusal the caller sees. A malformed change is invalid even
// if it is stale too, and a stale one is told so before it learns whether the item is available.
Reply MeetingSignals::dispatch(const QString& action, const Json& params, Sender sender)
{
    // One state serves all checks of this request. A receipt after a change is built from a newer
    // one, taken in announceChange.
    const State state = synchronize();
    if (action == "signals_list")
        return params.empty() ? list(state) : refuse(Refusal::invalid);
    const auto item = std::ranges::find(items(), textAt(params, "id").value_or(""), &Item::id);
    if (item == items().end())
        return refuse(Refusal::invalid);
    // The id was found above, so a size of one means that nothing else was sent.
    if (action == "signals_get")
        return params.size() == 1 ? receipt(*item, state) : refuse(Refusal::invalid);

    const auto session = textAt(params, "session");
    const auto revision = integerAt(params, "revision");
    // The revision is dereferenced last, once it is known to hold a number.
    if (!hasKeysOfChange(action, item->id, params) || !session || !revision || *revision < 1)
        return refuse(Refusal::invalid);
    // A caller that read revision 5 is refused once another change has made it 6, and has to read
    // again before it may change anything.
    if (session != session_ || revision != revision_)
        return refuse(Refusal::stale);
    // Planned items can be listed and read, but neither applied nor configured.
    if (item->planned)
        return refuse(Refusal::unavailable);
    return action == "signals_apply" ? apply(*item, state, sender) : configure(*item, params, state);
}

// Passes the request to the live session only after the local conditions hold. The set of enabled
// items stays as it is.
Reply MeetingSignals::apply(const Item& item, const State& state, Sender sender)
{
    // The local privacy button may pause even while privacyPause is switched off. Any other sender
    // needs the item to be enabled.
    const bool switchedOn = isEnabled(item.id) || (sender.localPrivacyButton && item.id == "privacyPause");
    if (item.missingProvider || item.id == "statusOverlay" || !switchedOn)
        return refuse(Refusal::unavailable);
    if (!state.sessionActive)
        return refuse(Refusal::consentRequired);
    if (!state.canApply.contains(item.id))
        return refuse(Refusal::unavailable);

    const Reply live = applyLive(item.id);
    if (!succeeded(live)) {
        // Four refusals reach the caller unchanged. Any other error becomes unavailable, so a new
        // word from the live side doesn't leak through until it is added here.
        const auto error = refusalWords.parse(textAt(live, "error"));
        const bool passedOn = isOneOf(error, Refusal::invalid, Refusal::stale, Refusal::busy, Refusal::consentRequired);
        return refuse(passedOn ? *error : Refusal::unavailable);
    }
    // The answer is a fresh receipt, not the live reply, so sessionEnded has to be carried over by
    // hand.
    Reply reply = announceChange(item);
    if (boolAt(live, "sessionEnded") == true)
        reply["sessionEnded"] = true;
    return reply;
}

// Switches an item on or off and, for the overlay, takes over its other settings too.
Reply MeetingSignals::configure(const Item& item, const Json& params, const State& state)
{
    // The shape test proved only that the key is there. This one demands a boolean.
    const auto enabled = boolAt(params, "enabled");
    if (!enabled)
        return refuse(Refusal::invalid);
    // The overlay goes first, so a refusal leaves the enabled set, the stored settings and the
    // revision untouched.
    if (const auto refusal = item.id == "statusOverlay" ? configureOverlay(params, state, *enabled) : std::nullopt)
        return refuse(*refusal);

    if (*enabled)
        enabled_.insert(item.id);
    else
        enabled_.erase(item.id);
    // This also runs when the item already had the wanted setting, so a repeated request still
    // raises the revision.
    persist();
    return announceChange(item);
}

// Computes and checks the preferences and the pairing values in full before it assigns either
// member, so a refused request is never half applied.
std::optional<Refusal> MeetingSignals::configureOverlay(const Json& params, const State& state, bool enabled)
{
    const auto preferences = overlay_.applying(params, catalog_);
    const auto values = requestedPairingValues(params);
    if (!preferences || !values)
        return Refusal::invalid;
    // The values include those kept from earlier requests. A request that names none of them can
    // therefore still be refused here while something is kept and the pairing is gone.
    if (!values->isEmpty() && (!state.pairing || !canSetModel()))
        return Refusal::unavailable;
    // Only what this request sends counts. Switching off while phrases are still kept is allowed,
    // but sending phrases together with a false enabled is not.
    const bool asksToShow = (hasKey(params, "cue") && !values->cue.isEmpty()) ||
                            (hasKey(params, "phrases") && !values->phrases.empty()) ||
                            (hasKey(params, "earcons") && !values->earcons.empty());
    if (!enabled && asksToShow)
        return Refusal::invalid;

    overlay_ = *preferences;
    // Switching off keeps the model label and drops the cue, the earcons and the phrases.
    paired_ = enabled ? *values : PairingValues{.modelLabel = values->modelLabel};
    // Sending the same cue again restarts its time. A request without the key leaves the old end
    // in place.
    if (hasKey(params, "cue"))
        cueUntil_ = now() + cueLifeSeconds;
    return std::nullopt;
}

// An absent key stands for the value held now, which passes through the same checks as a sent one.
// A single bad value voids the whole result.
std::optional<MeetingSignals::PairingValues> MeetingSignals::requestedPairingValues(const Json& params) const
{
    const auto modelLabel = validModelLabel(params.value("modelLabel", Json(paired_.modelLabel)));
    const auto cue = asText(params.value("cue", Json(paired_.cue)));
    const auto earcons = catalog_.validSelection(params.value("earcons", catalog_.inOrder(paired_.earcons)));
    const auto phrases = catalog_.validSelection(params.value("phrases", catalog_.inOrder(paired_.phrases)));
    if (!modelLabel || !cue || !earcons || !phrases)
        return std::nullopt;
    // A cue must be in the fixed list above and also among the activities of the catalog. An empty
    // cue skips both tests, which is how a cue is taken back.
    if (!cue->isEmpty() && (!intents.contains(*cue) || !catalog_.activityIds().contains(*cue)))
        return std::nullopt;
    return PairingValues{*modelLabel, *cue, *earcons, *phrases};
}

// The revision rises before listeners are told, and the state is read again after they ran, so the
// receipt shows what the change led to.
Reply MeetingSignals::announceChange(const Item& item)
{
    ++revision_;
    notify(changed);
    return receipt(item, synchronize());
}

Reply MeetingSignals::list(const State& state) const
{
    Json rows = Json::array();
    for (const auto& item : items())
        rows.push_back(row(item, state));
    return succeed({{"session", session_}, {"revision", revision_}, {"signals", rows}});
}

Reply MeetingSignals::receipt(const Item& item, const State& state) const
{
    const Json signal = item.id == "statusOverlay" ? merged(row(item, state), overlayEntries(state)) : row(item, state);
    return succeed({{"session", session_}, {"revision", revision_}, {"signal", signal}});
}

// The canApply entry is derived from the reason, so the two can't contradict each other.
Json MeetingSignals::row(const Item& item, const State& state) const
{
    const bool isOverlay = item.id == "statusOverlay";
    // The overlay needs no running session to count as supported, while the other items do.
    const bool supported = !item.missingProvider && (isOverlay || state.sessionActive);
    const bool active = isOverlay ? overlayEnabled() && !overlay_.activities.empty() && state.showingOverlay
                                  : !item.missingProvider && state.active.contains(item.id);
    const QString why = reason(item, state);
    return {{"id", item.id},
            {"availability", item.planned ? "planned" : (supported ? "supported" : "unavailable")},
            {"enabled", isEnabled(item.id)},
            {"active", active},
            {"canApply", why == "ready"},
            {"reason", why}};
}

// The first row that applies wins. An item that is switched off while no session runs says
// disabled, and says requiresLocalStart once it is enabled.
QString MeetingSignals::reason(const Item& item, const State& state) const
{
    // Being ready stands above the rows that explain a hindrance, so an item in canApply is ready
    // even if it is also active or a privacy pause is on.
    const std::pair<bool, const char*> reasons[] = {
        {item.planned, "planned"},
        {item.missingProvider, "unavailable"},
        {!isEnabled(item.id), "disabled"},
        {item.id == "statusOverlay", "displayOnly"},
        {!state.sessionActive, "requiresLocalStart"},
        {state.canApply.contains(item.id), "ready"},
        {state.active.contains(item.id), "alreadyActive"},
        {state.active.contains("privacyPause"), "privatePause"},
        {item.id == "waitForName" && !state.contextual, "requiresContextual"},
    };
    for (const auto& [applies, word] : reasons) {
        if (applies)
            return word;
    }
    return "inactive";
}

Json MeetingSignals::overlayEntries(const State& state) const
{
    Json entries = merged(overlay_.fields(catalog_), {{"effectiveLanguage", effectiveLanguage()},
                                                      {"effectiveCountryCode", effectiveCountryCode()},
                                                      {"effectiveCaptions", captionsJson(effectiveCaptions())},
                                                      {"appVersion", appVersion()},
                                                      {"modelLabel", paired_.modelLabel},
                                                      {"earcons", catalog_.inOrder(paired_.earcons)},
                                                      {"phrases", catalog_.inOrder(paired_.phrases)},
                                                      {"cue", paired_.cue}});
    // The measurement is reported only if it agrees with the present settings. A width above
    // maxWidth is left out, not cut down to fit.
    const auto drawn = state.virtualCamera ? measuredPlacement() : std::nullopt;
    if (drawn && showsActivity(drawn->activity) && catalog_.hasCorner(drawn->corner) && drawn->width >= 0 &&
        drawn->width <= overlay_.maxWidth)
        entries["placement"] = {{"activity", drawn->activity}, {"corner", drawn->corner}, {"width", drawn->width}};
    return entries;
}

} // namespace sollerin
