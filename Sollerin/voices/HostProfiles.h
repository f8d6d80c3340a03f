#pragma once

#include "Sollerin/common/Reply.h"
#include "Sollerin/voices/HostProfile.h"

#include <functional>

namespace sollerin {

// The user's library of host profiles, and the record of which one was asked for and which one is in use. It never
// waits: the room takes a request and reports back when it has switched. Main thread.
class HostProfiles {
public:
    static constexpr std::size_t capacity = 32;

    struct Shown {
        LocalHost displayed;
        bool animated = false;
        bool allowPending = false;
    };

    // Without defaults nothing is read or written.
    explicit HostProfiles(Defaults* defaults);

    const std::vector<HostProfile>& profiles() const { return profiles_; }
    std::optional<HostProfile> find(const QString& id) const;
    const std::optional<HostProfile>& desired() const { return desired_; }
    const std::optional<HostProfile>& active() const { return active_; }
    // Asked for and not yet in use.
    std::optional<HostProfile> pending() const { return desired_ == active_ ? std::nullopt : desired_; }
    std::int64_t revision() const { return revision_; }

    // The active profile, or the built-in one of the displayed host; none while the identity is about to change.
    std::optional<HostProfile> liveIdentity(const Shown& shown) const;

    // These take copies, because callers hand in the library's own selections.
    void didApply(HostProfile profile);
    // Makes the pending profile active, and rolls back unless `verify` passes once the room has switched.
    bool applyVerified(HostProfile profile, const std::function<bool()>& verify);
    void noteUnavailable(const HostProfile& profile);

    void clearSelection();
    bool setIdleStyle(const QString& style);
    void restoreIfAvailable();

    Reply dispatch(const QString& action, const Json& params);
    Reply summary() const;

    // Whether this machine can run the profile now.
    std::function<bool(const HostProfile&)> supports = [](const HostProfile&) { return false; };
    // Asks the room to switch, at once or at a quiet moment.
    std::function<bool(const HostProfile&)> request = [](const HostProfile&) { return false; };
    std::function<void(const HostProfile&)> onApplied;

private:
    void load();
    void persist() const;
    void confirm(const std::optional<HostProfile>& profile);
    Reply save(const Json& params);
    Reply select(const Json& params);

    Defaults* defaults_;
    std::vector<HostProfile> profiles_ = HostProfile::builtins();
    std::optional<HostProfile> desired_;
    std::optional<HostProfile> active_;
    std::optional<HostProfile> lastConfirmed_;
    std::int64_t revision_ = 1;
};

} // namespace sollerin
