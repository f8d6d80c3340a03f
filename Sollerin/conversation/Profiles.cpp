// A host profile changes only between turns, and only once the bridge has echoed its names.

#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/audio/SpeakerTurn.h"
#include "Sollerin/conversation/SessionTerms.h"

namespace sollerin {

// The active profile wins over a queued one, so names stay put until the bridge has confirmed a
// change. A queued profile names the host only while nothing is active and the session has got no
// further than ready, a test that relies on the order of the Phase values. The pointer aims into a
// member and must not be kept across a profile change; null means the built-in host name applies.
const HostProfile* LiveVoice::namingProfile() const
{
    if (profileActive_)
        return &*profileActive_;
    return profileNext_ && phase_ <= Phase::ready ? &*profileNext_ : nullptr;
}

QString LiveVoice::displayName() const
{
    const HostProfile* const profile = namingProfile();
    return profile ? profile->displayName : nameOf(host);
}

QString LiveVoice::wakeName() const
{
    const HostProfile* const profile = namingProfile();
    return profile ? profile->wakeName : nameOf(host);
}

bool LiveVoice::installHostProfile(const HostProfile& profile)
{
    if (readerPending() || !profile.isValid() || !paired() || sdkTest || presentation || phase_ == Phase::finished)
        return false;
    if (profile.engine() == VoiceEngine::system ? !voiceOf(profile.voiceHost()) : !isInstalled(profile.engine()))
        return false;
    const auto alive = shared_from_this();

    // True means accepted, not applied: onHostProfileApplied reports that later. The second half
    // matters when B is on its way and A, still active, is asked for again: A must be queued, or
    // the answer for B would leave B in force.
    if (profile != profileActive_ || profileSent_) {
        profileNext_ = profile;
        trySwitchWhileQuiet();
        return true;
    }
    if (!profileRouteVerified()) {
        end("The original profile route or session ended.");
        return false;
    }
    // Asking for the profile already in force also withdraws a different one that was still
    // queued.
    profileNext_.reset();
    notify(onHostProfileApplied, profile);
    return true;
}

void LiveVoice::trySwitchWhileQuiet()
{
    if (!profileNext_ || profileSent_ || phase_ != Phase::listening || continuation_.pending())
        return;
    if (!(remoteInput() ? speakerTurn_->cancelIfQuiet() : microphone_.cancelIfQuiet()))
        return;
    continuation_.clear();
    ++request_;
    startProfileHandshake();
}

Json LiveVoice::identityMessage(const HostProfile& profile) const
{
    Json identity = {{"displayName", profile.displayName}, {"wakeName", profile.wakeName}};
    if (naturalLocal_)
        identity["avatar"] = profile.avatar;
    return identity;
}

void LiveVoice::startProfileHandshake()
{
    if (!profileNext_ || profileSent_ || !profileRouteVerified())
        return end("The host profile could not be verified. No new audio started.");
    // Moving the profile out of profileNext_ leaves that slot free, so a later request can queue
    // up without altering the names this echo is compared with.
    profileSent_ = std::exchange(profileNext_, std::nullopt);
    setPhase(Phase::settling);
    send("setHostIdentity", identityMessage(*profileSent_));
    resetTurnTiming();
    display("Changing host profile",
            "Microphone capture is paused until the selected chat’s local bridge confirms the change.",
            "The meeting and chat pairing stay the same.");
    endAfter(5s, "The host profile change was not confirmed. No new audio started.");
}

void LiveVoice::finishProfileAcknowledgement(const Json& event, bool verified)
{
    const bool echoed = profileSent_ && textAt(event, "event") == "host_identity" &&
                        textAt(event, "displayName") == profileSent_->displayName &&
                        textAt(event, "wakeName") == profileSent_->wakeName;
    if (phase_ != Phase::settling || !verified || !echoed)
        return end("The voice bridge did not confirm the requested host. Capture stopped.");

    deadline_.stop();
    const HostProfile profile = *std::exchange(profileSent_, std::nullopt);
    // The comparison has to come before selectedEngine is overwritten below, or a change of engine
    // would go unnoticed and the old neural voice would stay.
    if (profile.engine() != selectedEngine || profile.voiceHost() != voiceHost())
        dropNeuralVoice();
    profileActive_ = profile;
    selectedEngine = profile.engine();
    selectedVoice = voiceOf(profile.voiceHost());

    if (profileNext_ == profile)
        profileNext_.reset();
    // A newer request is sent at once, without a notification for the profile just confirmed: with
    // B confirmed and C queued, only C is reported.
    if (profileNext_)
        return startProfileHandshake();

    notify(onHostProfileApplied, profile);
    // The callback may have ended the session or moved it on, so listening resumes only if it is
    // still settling.
    if (phase_ == Phase::settling && !profileSent_) {
        warmEngine();
        listen();
    }
}

bool LiveVoice::profileRouteVerified() const
{
    return !launchSettings().offscreen &&
           profileBoundaryCurrent(observedCaptureRoute(RouteUse::profileChange), bridgeRunning(), uptime());
}

bool LiveVoice::profileBoundaryCurrent(const std::optional<CaptureRoute>& route, bool worker, double now) const
{
    // The empty route is refused first because two empty optionals compare equal, which would let
    // a missing observation match a missing pin.
    if (!paired() || !worker || !repliesRemain() || !route || route != pinnedCaptureRoute_)
        return false;
    if (!withinPersonalChat(now) || (avatarDeadline && now >= *avatarDeadline))
        return false;
    if (!directZoom())
        return !consentedAddressing_;
    const bool idleTimeLeft = !quietSince_ || mayResume(soloIdle, {*quietSince_, now, soloDeadline_});
    return soloStarted_ && onConsentedRoute() && now < soloDeadline_ && (!openRequested || openStarted_) &&
           idleTimeLeft;
}

} // namespace sollerin
