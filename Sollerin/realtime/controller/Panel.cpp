/*
 * Turns the session's state into what the owner reads on the panel. One line of state is chosen by
 * priority and joined with the time left and, for paid plans, a cost estimate. While the session
 * is listening the identity row is refreshed too, with host, voice, switch progress and
 * microphone; in other phases the setup status takes its place. Nothing here changes the session.
 */
#include "Sollerin/realtime/LiveFeedController.h"

#include "Sollerin/realtime_audio/LiveFeedPanel.h"

namespace sollerin {

void LiveFeedController::refreshPanel()
{
    // More time is offered while the session is shorter than its ceiling: 600 of 900 seconds gives
    // a time plan, 900 of 900 gives none.
    const bool extensible = paidListening() && scope_->valid(now()) && scope_->duration() < plan_->ceiling();
    panel_->update({.text = panelText(),
                    .screen = windowMode_ != LivePlan::Window::off,
                    .speak = outputAllowed(),
                    .assistant = link_.enabled(),
                    .activity = activity_.mode(),
                    .awaiting = awaitingChat(),
                    .timePlan = extensible
                                    ? std::optional(LiveFeedPanel::TimePlan{scope_->duration(), plan_->ceiling()})
                                    : std::nullopt});
    if (phase_ == Phase::listening)
        refreshIdentityPanel();
    else
        showSetupStatus();
}

// The first match wins, so the order is a ranking. A paused voice outranks a muted mic, and the
// two microphone reasons come before the general starting text, which would otherwise hide them.
QString LiveFeedController::stateLine() const
{
    if (change_.reconnecting())
        return "Voice paused · Keep this meeting open";
    if (phase_ == Phase::listening && ownsDevices_ && media_.evidence().mic == "muted")
        return "Zoom mic muted · Replies cannot be heard";
    if (phase_ == Phase::armed)
        return "Ready · Waiting for your AI agent to start";
    if (reason_ == "zoom_mic_muted")
        return "Unmute the AI’s Zoom mic to start voice.";
    if (reason_ == "zoom_mic_unknown")
        return "Checking Zoom’s microphone. Voice hasn’t started.";
    if (phase_ == Phase::starting)
        return "Verifying the selected route and service…";
    if (mode_ == LiveMode::rehearsal)
        return "Rehearsal · No media or external services";
    if (mode_ == LiveMode::screen)
        return "Window only · No meeting audio";

    // Rehearsal and window-only sessions have returned by now, so the reply state is added just
    // where audio is involved.
    const QString replies = outputAllowed() ? " · Replies enabled" : " · Replies muted";
    if (mode_ == LiveMode::local)
        return "Listening on this Mac" + replies;
    return (plan_->mac() ? "OpenAI receives Mac mic audio" : "OpenAI receives meeting audio") + replies;
}

QString LiveFeedController::panelText() const
{
    QString text = stateLine() + " · " + LiveBudget::durationLabel(secondsLeft()) + " remaining";
    // Elapsed time is held at zero or more, so the estimate cannot go negative.
    if (plan_->paid() && scope_)
        text += "\nVoice estimate " + LiveBudget::estimateLabel(std::max(0.0, now() - scope_->start())) + " so far · " +
                LiveBudget::estimateLabel(scope_->duration()) + " planned";
    return text;
}

void LiveFeedController::showRemaining()
{
    panel_->showRemaining(LiveReviewClock::remaining(end_, now()), mode_, reason_ == "microphone_permission");
}

void LiveFeedController::showSetupStatus()
{
    const auto evidence = media_.evidence();
    // A review that saves or forgets a key has no plan, hence the test before plan_ is read.
    panel_->setupStatus({plan_ && plan_->meetingAudio(), evidence.mic, evidence.reason, evidence.participants});
}

void LiveFeedController::refreshIdentityPanel()
{
    if (!paidListening())
        return;
    std::optional<QString> progress;
    // Stays empty when no switch is pending. Otherwise the text depends on whether the voice has
    // to pause for a reconnect.
    if (const auto target = change_.target())
        progress = change_.reconnecting() ? "Pausing voice · " + target->displayName
                                          : "Switching to " + target->displayName + "…";

    const auto evidence = media_.evidence();
    QString readiness = "Mac mic";
    if (!plan_->mac())
        readiness =
            evidence.mic == "muted" ? "Zoom mic muted" : (evidence.mic == "open" ? "Zoom mic open" : "Check Zoom mic");
    // Gives, for example, "Zoom mic open · 3 devices". An unknown count is spelled out for meeting
    // audio but left off for the Mac mic.
    if (evidence.participants)
        readiness += " · " + QString::number(*evidence.participants) + " devices";
    else if (!plan_->mac())
        readiness += " · roster unknown";

    // The rename flag is raised for "different" alone; "checking" and "unknown" are no proof of a
    // wrong name.
    panel_->identity({.name = profile_->displayName,
                      .voice = change_.voice(),
                      .progress = progress,
                      .readiness = readiness,
                      .rename = nameMatch_ == "different"});
}

} // namespace sollerin
