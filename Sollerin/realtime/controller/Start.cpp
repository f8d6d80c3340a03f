/*
 * Starts an approved session and connects it to its worker. start opens the scope that fixes the
 * deadlines, then either listens at once or checks an audio route; a Mac route launches
 * immediately, while meeting devices are launched later by the tick. launch opens the pipe,
 * attaches its callbacks and sends the start message, with extra fields and the key for paid
 * plans. Session callbacks and the closing receipt have separate guards, because a receipt may
 * come after its session has ended.
 */
#include "Sollerin/realtime/LiveFeedController.h"

#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/consent/desk/ConsentDesk.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime/LiveFeedPipe.h"
#include "Sollerin/realtime_audio/LiveFeedIO.h"
#include "Sollerin/realtime_audio/LiveMacAudio.h"
#include "Sollerin/zoom/ReceiverSettings.h"

namespace sollerin {
namespace {

constexpr auto transitionInterval = 100ms;
// Caps the wait for the worker: a 20-second plan waits 20 seconds, a 60-second plan 25.
constexpr int workerStartSeconds = 25;

// The sender holds a share of the pipe, which therefore lives as long as the route that writes to
// it.
LiveAudioRoute::Pipe senderTo(const std::shared_ptr<LiveFeedPipe>& pipe)
{
    return [pipe](const Json& message) { return pipe->send(message); };
}

} // namespace

Reply LiveFeedController::start()
{
    // Consent is used up against the exact plan before anything opens; a mismatch ends the
    // session.
    if (checkingConsent_ && !desk_->consume(*plan_))
        return stopAndDeny("changed");
    if (!grantHolds())
        return stopAndDeny("owner_lost");

    openScope();
    if (plan_->audio()) {
        startRoute();
    } else {
        // Without audio there is no route or worker to wait for, so the session is listening at
        // once.
        phase_ = Phase::listening;
        reason_ = mode_ == LiveMode::screen ? "select_window" : "simulation";
    }
    tick();
    return status();
}

// Creates the scope and takes the session's deadline from it, replacing the shorter one for
// arming. Scope and activity share one start time.
void LiveFeedController::openScope()
{
    const double started = now();
    scope_.emplace(*plan_, started);
    end_ = scope_->deadline();
    // In a conversation the host may speak from the start; other floors leave the limit as it is.
    if (plan_->floor == LivePlan::Floor::conversation)
        outputUntil_ = end_;
    media_.reset();
    link_ = LiveAssistantLink(plan_->assistant);
    activity_ = LiveActivity(plan_->activity, started);

    if (plan_->paid()) {
        // A voice named in the plan wins over the one belonging to the host profile.
        change_.begin(*profile_, plan_->voice.value_or(providerVoiceOf(profile_->voiceHost())),
                      tuning_.voiceMode == "local");
        transitionClock_.repeat(transitionInterval, [this] { transitionTick(); });
    }
}

void LiveFeedController::startRoute()
{
    meter_.emplace(scope_->id(), scope_->start(), tuning_);
    meterOwner_ = owner_;
    lastHealth_ = now();
    log(Diagnostics::Event::start);
    phase_ = Phase::starting;
    reason_ = "route_check";
    // The route has its own time limit, which launch replaces with the one for connecting.
    startDeadline_ = now() + routeCheckSeconds;
    if (plan_->mac())
        return launch();

    // The tick launches the worker once the devices are ready.
    if (receiver)
        receiver->didStart();
    // With no pinned route the devices are never asked, and the session stops just as it does when
    // they refuse.
    ownsDevices_ = pinned_ && devices_.beginLivePair({.camera = plan_->avatar,
                                                      .pinned = pinned_->routes,
                                                      .peer = pinned_->peer,
                                                      .meeting = {end_, scope_->hardEnd()}});
    if (!ownsDevices_)
        stop("route_changed");
}

// Returns a route only if it could be pinned, so callers need no more than a null test.
std::shared_ptr<LiveAudioRoute> LiveFeedController::pinnedMacRoute(const std::shared_ptr<LiveFeedPipe>& pipe)
{
    auto route = std::make_shared<LiveMacAudio>(senderTo(pipe));
    return route->pin() ? route : nullptr;
}

// Answers the reason to stop when there is no route. An assistant-started session brings the pipe and the Mac route
// that it pinned before it was started, and may run on no other.
std::optional<QString> LiveFeedController::openRoute()
{
    if (delegated()) {
        const auto* mac = dynamic_cast<const LiveMacAudio*>(audio_.get());
        if (plan_->mac() && pipe_ && mac && mac->isPinned())
            return std::nullopt;
        return "physical_route_required";
    }
    pipe_ = std::make_shared<LiveFeedPipe>();
    if (plan_->mac())
        audio_ = pinnedMacRoute(pipe_);
    else if (const auto& devices = devices_.audio(); devices && devices->speakerReady() && devices->micReady())
        audio_ = std::make_shared<LiveFeedIO>(devices, senderTo(pipe_));
    if (audio_)
        return std::nullopt;
    return plan_->mac() ? "physical_route_required" : "route_lost";
}

// Opens the route and starts the worker. The callbacks are set before the pipe launches, so that
// its first message already has a receiver.
void LiveFeedController::launch()
{
    if (!plan_ || !profile_)
        return stop("route_lost");
    if (const auto failure = openRoute())
        return stop(*failure);
    reason_ = "connecting";
    startDeadline_ = now() + std::min(plan_->seconds, workerStartSeconds);
    pipe_->onMessage = session_.guard([this](const Json& message) { event(message); });
    pipe_->onFailure = session_.guard([this] { stop("worker_lost"); });

    // The worker is given the ceiling here; the time actually left goes separately as
    // initialDurationMs.
    Json start = {{"type", "start"}, {"name", profile_->wakeName}, {"seconds", plan_->ceiling()}};
    if (plan_->paid()) {
        // A receipt that an earlier worker still sends belongs to no session from here on.
        lastUsage_.reset();
        closing_.revoke();
        // Whole milliseconds, so 299.5 seconds becomes 299500, and less than one millisecond
        // counts as expired.
        const auto remainingMs = std::int64_t((end_ - now()) * 1000);
        if (remainingMs < 1) {
            providerClose_ = ProviderClose::none;
            return stop("expired");
        }
        // paidStartFields dereferences the client whenever the link is on, so it has to exist by
        // now.
        if (link_.enabled() && !owner_->handoffClient())
            return stop("owner_lost");
        start.update(paidStartFields(remainingMs));
        providerClose_ = ProviderClose::active;
        // Guarded by closing_, not session_, so the receipt still arrives after the session is
        // over. The delegate's callback is moved in, which keeps a later session from inheriting
        // it.
        pipe_->onClosed =
            closing_.guard([this, settle = std::exchange(delegatedClose_, {})](std::optional<double> seconds) {
                notify(settle, seconds);
                settleUsage(seconds);
            });
    }
    // Has to come after paidStartFields, which copies the key into the start message.
    key_.fill('\0').clear();

    if (!pipe_->launch(plan_->paid(), start)) {
        // No worker will send a receipt, so the handler is taken out and run once without seconds,
        // which records the close as unconfirmed.
        notify(std::exchange(pipe_->onClosed, {}), std::nullopt);
        stop("worker_unavailable");
    }
}

// Builds the part of the start message that paid sessions need. Switches are written only when on,
// so a missing field means off.
Json LiveFeedController::paidStartFields(std::int64_t remainingMs) const
{
    Json fields = merged(tuning_.speech(), {{"initialDurationMs", remainingMs},
                                            {"voice", change_.providerVoice()},
                                            {"displayName", profile_->displayName},
                                            {"localVoice", change_.local()},
                                            {"mode", plan_->soloConversation() ? "conversation" : "addressed"},
                                            {"key", key_}});
    // "expressive" is the worker protocol's own word for automatic faces, which the worker reads.
    const std::pair<const char*, bool> switches[] = {{"assistant", link_.enabled()},
                                                     {"proactive", plan_->proactiveRelay()},
                                                     {"expressive", settings_.current().expressive},
                                                     {"allowReconnect", plan_->allowReconnect},
                                                     {"retainContext", plan_->retainContext}};
    for (const auto& [key, isOn] : switches) {
        if (isOn)
            fields[key] = true;
    }
    if (link_.enabled())
        fields["assistantClient"] = *owner_->handoffClient();
    if (activity_.isOn())
        fields["activity"] = LivePlan::activityWords.word(activity_.mode());
    return fields;
}

// Records how the provider connection ended. A number of seconds confirms it; none leaves it
// unconfirmed, which keeps canDelegate false. History gets whole seconds: 61.9 is stored as 61, a
// missing value as 0.
void LiveFeedController::settleUsage(std::optional<double> seconds)
{
    providerClose_ = seconds ? ProviderClose::confirmed : ProviderClose::unconfirmed;
    lastUsage_ = seconds;
    if (meter_)
        meter_->closeReceipt(providerClose_, seconds);
    history().record(Diagnostics::Event::closed, Diagnostics::Source::none,
                     seconds ? Diagnostics::Reason::closed : Diagnostics::Reason::unconfirmed,
                     std::int64_t(seconds.value_or(0)));
}

} // namespace sollerin
