// Replies that others will hear. Each needs its own permission before it enters the virtual microphone.

#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/conversation/SessionTerms.h"
#include "Sollerin/listening/InterruptionMonitor.h"
#include "platform/core/Uuid.h"
#include "platform/ui/Fields.h"
#include "platform/ui/Sheet.h"

namespace sollerin {
namespace {

constexpr auto permissionTime = 20s;
constexpr int sendOnceButton = 0;

ui::Alert* makeReviewSheet(const QString& speaker, const QString& text, const std::optional<TimedSpeech>& plan)
{
    if (plan) {
        return new ui::Alert(
            "Send this timed sequence once?",
            speaker +
                QString(" · %1 repetitions · %2 ms between phrases.\n").arg(plan->repeats()).arg(plan->pauseMs()) +
                "Confirm permission and Zoom’s open virtual mic. Mute Zoom afterward.");
    }
    return new ui::Alert(
        "Send once to Sollerin™ Mic?",
        speaker + QString(" · %1 / 280\n").arg(text.size()) +
            "Only send if you have permission to speak. Other apps using this mic can hear the reply.");
}

} // namespace

// Parks the reply and picks its way to permission: a review sheet outside direct Zoom, a
// permission already on record, or a button that the user must press. playbackID_ must already
// hold this id, since floorGranted and the sheet's answer read it.
void LiveVoice::holdForVirtualMic(Take take, const QString& id, const QString& text, double ready)
{
    if (!floor_.request(*parseUuid(id), uptime()))
        return end("This speaking turn expired.");
    // The phase and the held take are set before any branch, because allowOnce can run at once and
    // needs both.
    setPhase(Phase::hand);
    heldTake_ = std::move(take);

    if (!directZoom()) {
        reviewOutput(id, text, ready);
    } else if (openZoom() ? soloReply_.consume(request_, uptime(), openStarted_ && pairReady())
                          : micCheck_.consume(request_, uptime())) {
        // The consumed permission belongs to this request number, so one given for another turn
        // does not count.
        allowOnce();
    } else if (openZoom()) {
        end("Question expired or audio changed. No reply sent.");
    } else {
        display("Check Zoom mic", "Unmute " + displayName() + " in Zoom only with permission.",
                "Check that Zoom says Mute. Expires in 20 seconds.", "Zoom mic open · Allow turn");
        endAfter(permissionTime, "No current mic check. Nothing was sent.");
    }
}

// Shows the complete reply on a sheet and sends it only after an explicit yes. The sheet needs a
// parent window that has no other sheet attached; otherwise the turn ends unsent.
void LiveVoice::reviewOutput(const QString& id, const QString& text, double ready)
{
    QWidget* const window = panel_.primary->window();
    if (panel_.primary->isWindow() || ui::attachedSheet(window))
        return end("No private review window. Nothing was sent.");
    display("Review reply", "Check permission and unmute the receiving app before sending.",
            "This turn expires in 20 seconds.");
    // The turn may have ended during the calls above, and then no sheet may open.
    if (phase_ != Phase::hand)
        return;

    auto* const sheet =
        makeReviewSheet(displayName() + " · " + labelOf(selectedEngine, voiceHost(), selectedVoice), text, timingPlan);
    auto* const reply = new ui::TextView(text, ui::font(16));
    reply->setReadOnly(true);
    reply->document()->setDocumentMargin(7);
    reply->setAccessibleName("Complete outgoing reply");
    ui::setFrame(reply, {0, 0, 405, 190});
    sheet->setAccessory(reply);
    // A stray Return must not speak into a meeting.
    sheet->addButton("Send once")->setKeyEquivalent(Qt::Key_unknown);
    sheet->addButton("Cancel");

    draftSheet_ = sheet;
    // The deadline covers the time that the sheet is open, so an unanswered sheet ends the turn.
    endAfter(permissionTime, "The reply expired. Nothing was sent.");
    const auto answered = weakly([this, id, ready, opened = uptime()](bool approved) {
        // An answer that comes after the turn ended, or for another reply, must not act on the
        // present one.
        if (phase_ != Phase::hand || playbackID_ != id)
            return;
        draftSheet_ = nullptr;
        if (!approved || !remoteOutput())
            return end("Sharing cancelled. Nothing was sent.");
        // A sheet opened at 100.0 and answered at 103.5 adds 3.5 seconds. The times are reported
        // afterwards, so they include reviewMs and leave out voiceInMs.
        timing_.reviewTime += uptime() - opened;
        reportTimes(ready);
        allowOnce();
    });
    sheet->begin(window, [reply, answered, shown = reply->text()](int choice) {
        // The yes holds only for the text that was shown. The comparison has to run before the
        // field is emptied.
        const bool approved = choice == sendOnceButton && reply->text() == shown;
        reply->setText({});
        answered(approved);
    });
}

bool LiveVoice::floorGranted()
{
    const auto turn = parseUuid(playbackID_);
    // floor_.allow stands last, so the turn is not granted when the phase, the take, the id or the
    // output already rules it out.
    return phase_ == Phase::hand && heldTake_ && turn && outputUnchanged() && floor_.allow(*turn, uptime());
}

void LiveVoice::allowOnce()
{
    // The held take leaves for its conversion, so a second allow meanwhile finds nothing to send.
    if (phase_ == Phase::hand && !heldTake_)
        return;
    // A timed sequence needs its own access on top of the floor. Without a plan this check passes.
    const bool permitted = !timingPlan || timedAccess() == TimingAccess::granted;
    // Excerpt practice does without a running bridge; other input requires one.
    if (!permitted || !(practice == PracticeInput::excerpt || bridgeRunning()) || !floorGranted())
        return end("The virtual mic or turn expired. Nothing was sent.");

    // Converting a long reply takes a while; meanwhile the device session goes on beating on this thread.
    Take take = *std::exchange(heldTake_, std::nullopt);
    // The id and score travel with the callback, as the take itself is given up here.
    MicPlayback::prepare(virtualRoute, std::move(take.samples), take.rate,
                         weakly([this, id = *playbackID_, score = std::move(take.score)](auto playback) {
                             // The turn can expire or be replaced during the conversion; its
                             // playback is then dropped unheard.
                             if (phase_ == Phase::hand && playbackID_ == id)
                                 speakThroughVirtualMic(std::move(playback), score);
                         }));
}

void LiveVoice::speakThroughVirtualMic(std::shared_ptr<MicPlayback> playback, const Json& score)
{
    micPlayback_ = std::move(playback);
    // The output is checked again because it may have changed since the floor was granted. An
    // empty playback ends the turn here as well.
    if (!micPlayback_ || !outputUnchanged())
        return end("The virtual mic or turn expired. Nothing was sent.");

    const QString id = *playbackID_;
    setPhase(Phase::speaking);
    display("Speaking through virtual mic", "Your Mac speakers stay off for this reply.",
            openZoom() ? "Stop cuts app audio. Zoom’s mic stays open." : "Choose Mute & stop to end the turn.");
    // The time limit is set before the start, so it also covers a playback that never reports its
    // end.
    after(43s, [this] { endMicPlayback(MicPlayback::Fault::deadline); });
    if (phase_ != Phase::speaking)
        return;

    // Watching for an interruption begins before the first sound. If it cannot, the reply is not
    // played at all.
    if (!watchDuringReply(id))
        end("Verified simultaneous audio was unavailable. No reply was played.");
    else if (!micPlayback_->start(weakly([this, id](bool ok) { micPlaybackFinished(id, ok); })))
        endMicPlayback(MicPlayback::Fault::open);
    else
        notify(onAvatarPlayback, score, std::shared_ptr(micPlayback_));
}

void LiveVoice::micPlaybackFinished(const QString& id, bool ok)
{
    // Ignores a report that arrives after the playback was released or for an earlier reply.
    if (!micPlayback_ || playbackID_ != id)
        return;
    if (!ok)
        return endMicPlayback(MicPlayback::Fault::readback);

    // This may run later, after the wait for an acknowledgement, so it checks the phase and id
    // afresh.
    const auto finish = weakly([this, id] {
        if (phase_ != Phase::speaking || playbackID_ != id)
            return;
        // Released before playbackEnded, so that a repeated report finds no playback and does
        // nothing.
        micPlayback_.reset();
        playbackEnded(id, true);
    });
    // Whether a sound at the very end was a new question must be settled before the next capture takes over.
    if (interruptMonitor_ && interruptMonitor_->waitForAcknowledgment(finish))
        notify(onAvatarStop);
    else
        finish();
}

// What the playback or the devices recorded first is the cause; the caller only saw an effect.
void LiveVoice::endMicPlayback(MicPlayback::Fault fault)
{
    // The passed fault is the last resort: a failure recorded by the playback comes first, then
    // the first loss noted by the route.
    MicPlayback::Failure failure{fault};
    if (const auto recorded = micPlayback_ ? micPlayback_->failure() : std::nullopt)
        failure = *recorded;
    else if (const auto loss = virtualRoute->firstLoss())
        failure = {*loss};
    end(failure.message());
}

} // namespace sollerin
