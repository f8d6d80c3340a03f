/*
 * Takes a session from request to armed, either through the owner's review or by delegation
 * without one. A request is parsed, checked against consent and the available route, and shown;
 * approval then collects the key and microphone permission before the session waits for its start.
 * Each step that waits on the system comes back through session_, which a new review revokes, so
 * old answers cannot arm a newer session. The delegated path has no reviewer, so it repeats its
 * conditions instead and dispatches the start itself. Deadlines share end_, which each stage
 * replaces.
 */
#include "Sollerin/realtime/LiveFeedController.h"

#include "Sollerin/consent/desk/ConsentDesk.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime/LiveFeedPipe.h"
#include "Sollerin/realtime_audio/LiveFeedPanel.h"
#include "Sollerin/realtime_audio/LiveKey.h"
#include "Sollerin/realtime_audio/LiveMacAudio.h"
#include "platform/core/SerialQueue.h"
#include "platform/system/Permissions.h"

namespace sollerin {
namespace {

constexpr auto tickInterval = 500ms;
constexpr double consentReviewSeconds = 600;
// Time allowed between arming and the actual start.
constexpr double armedSeconds = 90;
constexpr int shortestDelegatedSeconds = 60;

// Builds the fixed plan for a delegated start, where the length and the ceiling are all that vary.
// 59 seconds gives no plan; 60 is passed on to the parser.
std::optional<LivePlan> delegatedPlan(int seconds, int ceiling)
{
    if (seconds < shortestDelegatedSeconds)
        return std::nullopt;
    return LivePlan::parse({{"mode", "gpt_live"},
                            {"source", "mac"},
                            {"seconds", seconds},
                            {"people", 1},
                            {"window", "off"},
                            {"floor", "conversation"},
                            {"credential", "stored"},
                            {"avatar", false},
                            {"activity", "events"},
                            {"profileSwitch", true},
                            {"extensionLimitSeconds", ceiling}});
}

} // namespace

// Besides the devices, a provider connection that is still closing blocks a new session.
bool LiveFeedController::isFree() const
{
    return !devices_.isOn() && providerClose_ != ProviderClose::closing;
}

// Opens the consent step that comes before a plan. The desk is asked first, so its refusal leaves
// the controller's state as it was.
Reply LiveFeedController::prepareConsent(const Json& params, const Caller& caller)
{
    if (active() || !caller.idle || !isFree())
        return refuse(Refusal::busy);
    const auto route = verifiedMeetingRoute();
    if (!route)
        return refuse(Refusal::denied);
    Reply reply = desk_->prepare(params, caller.peer, caller.profile, route->routes, route->peer);
    if (!succeeded(reply))
        return reply;

    checkingConsent_ = true;
    mode_ = LiveMode::none;
    diagnostic_.clear();
    verification_.reset();
    beginReview(std::nullopt, caller.peer, caller.profile);
    // beginReview sets no deadline, so this has to follow it.
    end_ = now() + consentReviewSeconds;
    // An earlier failure may still be showing beneath the consent card.
    panel_->hide();
    notify(onActiveChanged);
    return reply;
}

// Starts a review for a plan or for a change of the stored key. Normally nothing may be active and
// no consent session may be named; the exception is a plan request that names one while the desk
// is still collecting.
Reply LiveFeedController::requestReview(const QString& action, const Json& params, const Caller& caller)
{
    const bool namesConsent = hasKey(params, "consentSession");
    const bool followsConsent =
        action == "live_feed_request" && namesConsent && checkingConsent_ && desk_->collecting();
    if ((!followsConsent && (active() || namesConsent)) || !caller.idle || !isFree())
        return refuse(Refusal::busy);

    diagnostic_.clear();
    verification_.reset();
    stored_ = LiveKey::exists();
    if (action == "live_feed_request")
        return reviewPlan(params, caller);

    const auto change = liveModeWords.parse(textAt(params, "action"));
    // Key changes carry the action and nothing else, and just save and forget are accepted.
    if (params.size() != 1 || !isOneOf(change, LiveMode::save, LiveMode::forget))
        return refuse(Refusal::denied);
    mode_ = *change;
    return showReview(std::nullopt, caller);
}

Reply LiveFeedController::reviewPlan(const Json& params, const Caller& caller)
{
    Json request = params;
    // The consent field is taken out of the copy that the plan parser reads, while params keeps it
    // for the desk to match. erase returns how many keys it removed, which shows whether there was
    // one.
    const bool followsConsent = request.is_object() && request.erase("consentSession") > 0;
    const auto plan = LivePlan::parse(request, budget_.defaultSeconds());
    if (!plan)
        return refuse(Refusal::denied);

    if (followsConsent) {
        if (plan->proactiveRelay() || !desk_->matches(params, *plan, caller.peer, caller.profile))
            return refuse(Refusal::denied);
        desk_->attach();
    } else if (plan->meetingAudio() && desk_->freshCheckNeeded()) {
        // Meeting audio without a consent session is refused while the desk wants a fresh check.
        return refuse(Refusal::denied);
    }

    mode_ = plan->mode;
    // An obstacle is shown to the owner as a finished session, unlike the refusals above, which go
    // back to the caller alone.
    if (const auto obstacle = pinRouteOrObstacle(*plan, caller.profile))
        return block(*obstacle);
    return showReview(plan->usingKeychainIfAvailable(stored_), caller);
}

bool LiveFeedController::lacksLocalVoice(const HostProfile& profile) const
{
    return settings_.current().voiceMode == "local" && !LiveProfileChange::hasLocalVoice(profile);
}

// Returns the first reason why the plan cannot run, or nothing. It also pins the verified meeting
// route that startRoute later hands to the devices, and clears the pin for plans without meeting
// audio.
std::optional<QString> LiveFeedController::pinRouteOrObstacle(const LivePlan& plan, const HostProfile& profile)
{
    if (plan.paid() && lacksLocalVoice(profile))
        return "voice_unavailable";
    pinned_ = plan.meetingAudio() ? verifiedMeetingRoute() : std::nullopt;
    if (plan.meetingAudio() && !pinned_)
        return "virtual_pair_required";
    if (plan.mac() && !LiveMacAudio::available())
        return "physical_route_required";
    if (plan.avatar && !devices_.avatarAvailable())
        return "avatar_unavailable";
    if (plan.mode == LiveMode::local && plan.floor != LivePlan::Floor::listen && !isInstalled(VoiceEngine::kokoro))
        return "voice_unavailable";
    return std::nullopt;
}

Reply LiveFeedController::block(const QString& reason)
{
    stop(reason, Notice::none);
    // Set after stop, so that the reported phase and reason are these, whatever stop left behind.
    phase_ = Phase::finished;
    reason_ = reason;
    pinned_.reset();
    panel_->showFailure({.detail = reason});
    return status();
}

Reply LiveFeedController::showReview(const std::optional<LivePlan>& plan, const Caller& caller)
{
    // Runs first because the time shown below is read from the deadline set here.
    prepare(plan, caller.peer, caller.profile);
    panel_->show(mode_, plan, caller.client == "codex" ? "Codex" : "Claude Code", caller.profile.displayName);
    showRemaining();
    return status();
}

void LiveFeedController::beginReview(const std::optional<LivePlan>& plan, const DeviceStartPeer& peer,
                                     const HostProfile& profile)
{
    owner_ = peer;
    profile_ = profile;
    plan_ = plan;
    token_ = QUuid::createUuid();
    // Callbacks guarded for an earlier session end here, so a late key or permission answer cannot
    // act on this review.
    session_.revoke();
    phase_ = Phase::review;
    reason_ = "owner_review";
    timer_.repeat(tickInterval, [this] { tick(); });
}

// Starts a review with everything from the previous session reset: turns, performance, switch
// state, meter and microphone evidence. startDelegated therefore sets its pipe, route and key
// after this call.
void LiveFeedController::prepare(const std::optional<LivePlan>& plan, const DeviceStartPeer& peer,
                                 const HostProfile& profile)
{
    beginReview(plan, peer, profile);
    end_ = LiveReviewClock::end(mode_, plan, now());
    windowMode_ = plan ? plan->window : LivePlan::Window::off;
    tuning_ = settings_.current();
    turns_ = {};
    performance_ = {};
    change_ = {};
    meter_.reset();
    meterOwner_.reset();
    lastVoiced_ = 0;
    voicedFramesGrew_ = false;
    nameMatch_ = "unknown";
    media_.reset();
    lastMic_.clear();
    log(Diagnostics::Event::review);
    notify(onActiveChanged);
}

bool LiveFeedController::focusReview()
{
    return phase_ == Phase::review && reason_ == "owner_review" && panel_->focusReview();
}

// Acts on the owner's approval: checks the deadline and consent, then follows the path for a key
// change, an unpaid plan or a paid one.
void LiveFeedController::approve(const QString& text)
{
    if (phase_ != Phase::review || !valid())
        return stop("expired");
    // A review may have no end of its own; the remaining steps then get one from the moment of
    // approval.
    if (!std::isfinite(end_))
        end_ = now() + LiveReviewClock::reviewSeconds;

    // The handover can end this session. The watch notices that, and the method leaves without
    // stopping whatever came after.
    const auto session = session_.watch();
    const bool consentHolds = !checkingConsent_ || desk_->handover();
    if (session.expired())
        return;
    if (!consentHolds)
        return stop("changed");
    if (!plan_)
        return changeStoredKey(text);
    if (!plan_->paid())
        return armOnceMicrophoneIsAllowed();
    if (plan_->credential != LivePlan::Credential::stored)
        return takeKey(text);

    // The user may have to unlock the keyring first, and Cancel must work meanwhile.
    runInBackground(LiveKey::take, session_.guard([this](const std::optional<QString>& key) { takeKey(key); }));
}

// Both outcomes end the session, as a key change has nothing to start.
void LiveFeedController::changeStoredKey(const QString& text)
{
    const bool changed = mode_ == LiveMode::forget ? LiveKey::forget() : LiveKey::save(text);
    stored_ = LiveKey::exists();
    stop(changed ? "key_updated" : "key_unavailable");
}

void LiveFeedController::takeKey(const std::optional<QString>& key)
{
    // The order matters: a key is saved only once it has proved valid, and only if the plan asks
    // for it.
    if (!key || !LiveKey::valid(*key) || (plan_->credential == LivePlan::Credential::save && !LiveKey::save(*key)))
        return stop("key_unavailable");
    // The next tick ends a session that lapsed while the keyring was busy.
    if (!valid())
        return;
    key_ = *key;
    stored_ = LiveKey::exists();
    armOnceMicrophoneIsAllowed();
}

void LiveFeedController::armOnceMicrophoneIsAllowed()
{
    if (!plan_->audio())
        return arm();
    const auto proceed = [this](bool granted) { granted ? arm() : stop("permission_denied"); };
    const auto permission = permissionStatus(Permission::microphone);
    // A decision already made is used at once. Otherwise the reason changes while the system asks,
    // and the answer counts only if this session still exists.
    if (permission != PermissionStatus::notDetermined)
        return proceed(permission == PermissionStatus::authorized);
    reason_ = "microphone_permission";
    requestPermission(Permission::microphone, session_.guard(proceed));
}

void LiveFeedController::arm()
{
    // The permission prompt may have outlasted the review, so both conditions are tested again.
    if (!valid() || phase_ != Phase::review)
        return stop("expired");
    awaitStart();
    tick();
}

void LiveFeedController::awaitStart()
{
    phase_ = Phase::armed;
    reason_ = "awaiting_start";
    end_ = now() + armedSeconds;
    log(Diagnostics::Event::armed);
}

// Stricter than isFree: a provider close that was never confirmed also rules out an unreviewed
// start.
bool LiveFeedController::canDelegate() const
{
    return !active() && isFree() && providerClose_ != ProviderClose::unconfirmed;
}

// Collects the conditions that can change while the system is working. The caller must already
// know that the peer has a handoff client, because it is dereferenced here, and the audio pair
// must still be the one first seen.
bool LiveFeedController::mayStart(const Delegation& delegation, const MacLivePair& pair) const
{
    return canDelegate() && delegation.current() && validOwner && validOwner() &&
           delegation.peer.stillRunning(*delegation.peer.handoffClient()) &&
           permissionStatus(Permission::microphone) == PermissionStatus::authorized &&
           !lacksLocalVoice(delegation.profile) && MacLivePair::current() == pair;
}

// Nobody reviews this start, so its conditions are checked again after everything that waits on the system.
bool LiveFeedController::startDelegated(const Delegation& delegation)
{
    const auto client = delegation.peer.handoffClient();
    // Without a ceiling the session's own length is used, so 300 seconds is also the limit and
    // leaves nothing to extend.
    const auto plan = delegatedPlan(delegation.seconds, delegation.ceiling.value_or(delegation.seconds));
    if (!plan || !delegation.profile.isValid() || !isOneOf(client, "codex", "claude"))
        return false;
    const auto pair = MacLivePair::current();
    if (!pair || !mayStart(delegation, *pair))
        return false;

    const auto key = LiveKey::takeWithoutPrompt();
    const auto pipe = std::make_shared<LiveFeedPipe>();
    const auto route = key && LiveKey::valid(*key) ? pinnedMacRoute(pipe) : nullptr;
    if (!route || !mayStart(delegation, *pair))
        return false;
    // Handing over comes last, once the key and route are in hand, and the conditions are tested
    // once more because the callback may have changed them.
    if (delegation.handoff && (!delegation.handoff() || !mayStart(delegation, *pair)))
        return false;

    diagnostic_.clear();
    verification_.reset();
    stored_ = true;
    mode_ = plan->mode;
    prepare(plan, delegation.peer, delegation.profile);
    delegatedValid_ = delegation.current;
    delegatedClose_ = delegation.settle;
    pipe_ = pipe;
    audio_ = route;
    key_ = *key;
    awaitStart();
    panel_->delegatedSession(delegation.profile.displayName);

    // A session that is still armed afterwards was not started by the dispatch, so it is ended
    // rather than left waiting.
    dispatch("live_feed_start", Json::object(), {delegation.peer, *client, delegation.profile});
    if (phase_ == Phase::armed)
        stop("owner_lost");
    // True says that the delegation was taken up; the session may already have stopped again.
    return true;
}

} // namespace sollerin
