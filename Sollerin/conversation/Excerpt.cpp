// Reading one given text, without a bridge, a chat or a microphone.

#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/conversation/SessionTerms.h"
#include "platform/core/Uuid.h"

namespace sollerin {

void LiveVoice::readExcerpt(const QString& text)
{
    // end() runs callbacks that may release the last outside owner, so the session is held until
    // this call returns.
    const auto alive = shared_from_this();
    const bool fresh = practice == PracticeInput::excerpt && phase_ == Phase::opening && !sdkTest && !presentation;
    // The text must already be in the form that excerptLine gives, and must equal the line of a
    // timing plan if there is one. It is refused rather than altered.
    const bool readable = excerptLine(text) == text && (!timingPlan || timingPlan->line() == text);
    const bool routeAllowed = !virtualRoute || (timingPlan && remoteOutput() && virtualRoute->usesBlackHole());
    if (!fresh || launchSettings().offscreen || !canSpeak() || !readable || !routeAllowed)
        return end("Cannot read this excerpt.");
    // Without a virtual route the text is read on this Mac, and no microphone permission is
    // needed.
    if (!virtualRoute)
        return prepareExcerpt(text);

    // Remembers the route as it is now. timedAccess compares it with virtualRoute, so a route
    // swapped during the permission prompt is refused.
    timedRoute_ = virtualRoute;
    switch (timedAccess()) {
    case TimingAccess::granted:
        return prepareExcerpt(text);
    case TimingAccess::ask:
        return askForTimedAccess(text);
    case TimingAccess::refused:
        return end("Check the virtual audio pair and macOS Microphone permission. Nothing was sent.");
    }
}

// Runs before the permission prompt and again after the answer, so the device checks are made
// afresh each time.
LiveVoice::TimingAccess LiveVoice::timedAccess() const
{
    const bool usable = remoteInput() && remoteOutput() && timedRoute_.lock() == virtualRoute &&
                        virtualRoute->usesBlackHole() && virtualRoute->verify() && virtualRoute->micReady();
    if (!usable || !isOneOf(phase_, Phase::opening, Phase::permission, Phase::hand))
        return TimingAccess::refused;
    if (microphoneAuthorized())
        return TimingAccess::granted;
    const bool undecided = permissionStatus(Permission::microphone) == PermissionStatus::notDetermined;
    // Asking is possible only from the opening phase. If the permission is still undecided after
    // the prompt, that counts as refused and no second prompt follows.
    return undecided && phase_ == Phase::opening ? TimingAccess::ask : TimingAccess::refused;
}

void LiveVoice::askForTimedAccess(const QString& text)
{
    constexpr auto answerTime = 90s;
    setPhase(Phase::permission);
    display("Virtual audio permission", "macOS checks Microphone access for this two-way audio device.",
            "This test never listens. Review the sequence before sending it once.");
    endAfter(answerTime, "Audio permission timed out. Nothing was sent.");
    // The answer can come much later. Phase, time limit, plan and devices are checked again, and
    // the limit is held here too in case the answer arrives before the timer has fired.
    requestPermission(Permission::microphone, weakly([this, text, limit = Deadline(answerTime)](bool granted) {
                          if (phase_ != Phase::permission)
                              return;
                          if (!granted)
                              end(sentence::microphoneRefused);
                          else if (limit.hasPassed() || !timingPlan || timingPlan->line() != text ||
                                   timedAccess() != TimingAccess::granted)
                              end("Audio permission expired or the devices changed. Nothing was sent.");
                          else
                              prepareExcerpt(text);
                      }));
}

void LiveVoice::prepareExcerpt(const QString& text)
{
    // The phase must come first, because receiveInPhase takes a "speak" event only while thinking.
    // From there the excerpt follows the same path as a reply from the bridge.
    setPhase(Phase::thinking);
    receive({{"event", "speak"}, {"id", newUuidText()}, {"text", text}});
}

void LiveVoice::endExcerpt()
{
    // Three repeats with 500 ms between them, played locally, end as "3 repetitions · 500 ms
    // pauses. Played on this Mac."
    if (timingPlan) {
        end(QString("%1 repetitions · %2 ms pauses. ").arg(timingPlan->repeats()).arg(timingPlan->pauseMs()) +
            (remoteOutput() ? "Sent to the virtual mic. Mute Zoom now." : "Played on this Mac."));
    } else {
        end(remoteOutput() ? "Reply sent to the virtual mic. No chat was connected."
                           : "Reply read on this Mac. No chat was connected.");
    }
}

} // namespace sollerin
