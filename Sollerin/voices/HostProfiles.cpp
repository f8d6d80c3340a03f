/*
 * Keeps the library of host profiles and follows the chosen one from request to confirmation.
 * desired_ is what was asked for, active_ what has been applied, and lastConfirmed_ what goes to
 * the store as the selection. select records the wish and calls request; didApply or applyVerified
 * later makes it active, and noteUnavailable drops it. These outcomes pass through confirm, which
 * updates lastConfirmed_, raises the revision and persists, whereas a failed verification rolls
 * back without it.
 */
#include "Sollerin/voices/HostProfiles.h"

#include "platform/core/Lifetime.h"

namespace sollerin {
namespace {

constexpr auto libraryKey = "sollerin-profiles.v1";
constexpr qsizetype maxLibraryBytes = 65'536;

bool holds(const std::vector<HostProfile>& profiles, const QString& id)
{
    return std::ranges::find(profiles, id, &HostProfile::id) != profiles.end();
}

Json listOf(const std::vector<HostProfile>& profiles)
{
    Json list = Json::array();
    for (const auto& profile : profiles)
        list.push_back(profile.fields());
    return list;
}

} // namespace

HostProfiles::HostProfiles(Defaults* defaults)
    : defaults_(defaults)
{
    load();
}

// A stored library is taken whole or not at all, and stays in the store either way.
void HostProfiles::load()
{
    // Without a store the library lives in memory alone, and persist does nothing either.
    const auto bytes = defaults_ ? defaults_->bytes(libraryKey) : std::nullopt;
    const auto saved = bytes && bytes->size() <= maxLibraryBytes ? parseJsonObject(*bytes) : std::nullopt;
    const Json* list = saved ? listAt(*saved, "profiles") : nullptr;
    if (!list || list->empty() || list->size() > capacity)
        return;

    // Collected apart from profiles_, so that an early return leaves the current library
    // untouched.
    std::vector<HostProfile> profiles;
    for (const Json& entry : *list) {
        const auto profile = HostProfile::decode(entry);
        // A single invalid entry or repeated id rejects the whole list.
        if (!profile || holds(profiles, profile->id))
            return;
        profiles.push_back(*profile);
    }

    std::optional<HostProfile> selection;
    if (const Json* desired = memberAt(*saved, "desired"); desired && !desired->is_null()) {
        selection = HostProfile::decode(*desired);
        // Only the id has to match, since setIdleStyle can give the selection a style that its
        // library entry does not have.
        if (!selection || !holds(profiles, selection->id))
            return;
    }
    profiles_ = std::move(profiles);
    // active_ stays empty, because a restored choice has not been applied yet. restoreIfAvailable
    // can request it.
    desired_ = lastConfirmed_ = selection;
}

void HostProfiles::persist() const
{
    if (!defaults_)
        return;
    Json saved = {{"profiles", listOf(profiles_)}};
    // Stores the confirmed choice and not desired_, so a wish that was never applied does not come
    // back after a restart.
    if (lastConfirmed_)
        saved["desired"] = lastConfirmed_->fields();
    defaults_->setBytes(libraryKey, toBytes(saved));
}

void HostProfiles::confirm(const std::optional<HostProfile>& profile)
{
    lastConfirmed_ = profile;
    ++revision_;
    persist();
}

std::optional<HostProfile> HostProfiles::find(const QString& id) const
{
    const auto found = std::ranges::find(profiles_, id, &HostProfile::id);
    return found == profiles_.end() ? std::nullopt : std::optional(*found);
}

// Prefers the active profile. Without one, it takes the built-in host whose avatar is on display
// and gives it the style being shown. A pending change yields nothing unless the caller allows it.
std::optional<HostProfile> HostProfiles::liveIdentity(const Shown& shown) const
{
    if (!shown.allowPending && pending())
        return std::nullopt;
    if (active_)
        return active_;
    for (auto profile : HostProfile::builtins()) {
        profile.style = shown.animated ? "3d" : "2d";
        if (profile.avatarHost() == shown.displayed)
            return profile;
    }
    return std::nullopt;
}

void HostProfiles::didApply(HostProfile profile)
{
    // Ignores a late report for a choice that has since been replaced, and a repeated report for
    // the one already active.
    if (desired_ != profile || active_ == profile)
        return;
    active_ = profile;
    confirm(profile);
    // Comes last, so a listener that calls back finds the new state already confirmed.
    notify(onApplied, profile);
}

// Applies the pending profile on trial: listeners hear of it first, then verify decides whether it
// stays.
bool HostProfiles::applyVerified(HostProfile profile, const std::function<bool()>& verify)
{
    if (pending() != profile)
        return false;
    const auto previous = std::exchange(active_, profile);
    notify(onApplied, profile);
    // A listener may have changed the selection meanwhile, so that is checked again, and verify
    // runs only if the profile is still current.
    if (active_ == profile && desired_ == profile && verify()) {
        confirm(profile);
        return true;
    }

    // The wish is withdrawn along with the trial. The store needs no update because nothing was
    // confirmed.
    active_ = desired_ = previous;
    ++revision_;
    // Lets listeners return to the earlier profile. If there was none, they are not told.
    if (previous)
        notify(onApplied, *previous);
    return false;
}

void HostProfiles::noteUnavailable(const HostProfile& profile)
{
    if (desired_ != profile || active_ == profile)
        return;
    // Falls back to the active profile, or to no selection if there is none, and confirm removes
    // the failed choice from the store as well.
    desired_ = active_;
    confirm(active_);
}

void HostProfiles::clearSelection()
{
    if (!desired_ && !active_)
        return;
    desired_ = active_ = std::nullopt;
    confirm(std::nullopt);
}

bool HostProfiles::setIdleStyle(const QString& style)
{
    if (!active_ || pending() || !HostProfile::styles.contains(style))
        return false;
    auto restyled = *active_;
    restyled.style = style;
    // Must precede didApply, which ignores a profile that is not the desired one. If the style is
    // unchanged, didApply does nothing and the result is still true.
    desired_ = restyled;
    didApply(restyled);
    return active_ == restyled;
}

void HostProfiles::restoreIfAvailable()
{
    if (const auto waiting = pending(); waiting && supports(*waiting))
        request(*waiting);
}

Reply HostProfiles::dispatch(const QString& action, const Json& params)
{
    // Listing takes no parameters; with any, it is refused as invalid like an unknown action.
    if (action == "profiles_list" && params.empty())
        return summary();
    if (action == "profiles_save")
        return save(params);
    if (action == "profiles_select")
        return select(params);
    return refuse(Refusal::invalid);
}

Reply HostProfiles::summary() const
{
    return succeed({{"revision", revision_},
                    {"profiles", listOf(profiles_)},
                    {"desired", fieldsOf(desired_)},
                    {"active", fieldsOf(active_)},
                    {"pending", fieldsOf(pending())}});
}

Reply HostProfiles::save(const Json& params)
{
    const auto profile = HostProfile::parse(params);
    if (!profile)
        return refuse(Refusal::invalid);

    // Replacing an entry works even when the library is full; only a new id needs room. The
    // selection keeps its own copy, so editing a selected profile does not change what is active.
    if (const auto entry = std::ranges::find(profiles_, profile->id, &HostProfile::id); entry != profiles_.end())
        *entry = *profile;
    else if (profiles_.size() < capacity)
        profiles_.push_back(*profile);
    else
        return refuse(Refusal::unavailable);

    ++revision_;
    persist();
    return summary();
}

Reply HostProfiles::select(const Json& params)
{
    const auto id = textAt(params, "id");
    if (!hasExactlyKeys(params, {"id"}) || !id || !HostProfile::validID(*id))
        return refuse(Refusal::invalid);
    const auto profile = find(*id);
    if (!profile || !supports(*profile))
        return refuse(Refusal::unavailable);

    // Set before the request because didApply accepts only the desired profile, even if it is
    // called during the request. A refused request restores the earlier wish.
    const auto previous = std::exchange(desired_, profile);
    if (!request(*profile)) {
        desired_ = previous;
        return refuse(Refusal::busy);
    }
    ++revision_;
    // While the profile is pending there is nothing to store yet; confirm does that once it is
    // applied.
    if (!pending())
        persist();
    return summary();
}

} // namespace sollerin
