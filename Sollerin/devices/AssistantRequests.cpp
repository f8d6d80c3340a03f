/*
 * Answers the assistant's requests to choose, review and start devices. A request first stages a
 * selection in the panel, a review then issues a short-lived ticket for it, and a start spends
 * that ticket and opens the session. Reviews and starts can also concern a running solo session,
 * in which case nothing is opened and only its audio route is confirmed. The stage and the ticket
 * are dropped together, and the stage counts only while the panel still shows the same choice.
 */
#include "Sollerin/devices/DeviceController.h"

#include "Sollerin/audio/BlackHoleAudioBus.h"
#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/devices/DevicePanel.h"
#include "Sollerin/video/DeviceInstallation.h"
#include "Sollerin/video/LiveAvatarOutput.h"
#include "platform/core/Defaults.h"
#include "platform/core/Uuid.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

// Measured on the uptime clock: a ticket issued at 1000 s is already stale at exactly 1090 s, both
// in a repeated review and in a start.
constexpr double ticketLifeSeconds = 90;

} // namespace

bool DeviceController::reviewAll() const
{
    return defaults_.boolean("speech.reviewAll").value_or(false);
}

// soloPending_ is set only with a confirmed pair, and the user's setting is read afresh, so
// switching full review on takes effect in a running session.
bool DeviceController::canSkipReview() const
{
    return soloPending_ && confirmedDuplex_ && ready_ && currentSelection().usesPair() && !reviewAll();
}

// Beyond the flags of the session, this asks the audio itself whether its route and microphone
// still hold.
bool DeviceController::confirmedZoomAudio() const
{
    return confirmedDuplex_ && ready_ && currentSelection().usesPair() && audio_ && audio_->verify() &&
           audio_->micReady();
}

// While a session runs, its devices and address come from what was started, not from the panel.
// While it is off, the panel's choices count.
DeviceController::Selection DeviceController::currentSelection() const
{
    Selection selection{.route = panel_->provider(),
                        .devices = isOn() ? active_ : panel_->selected(),
                        .duplex = confirmedDuplex_,
                        .solo = soloPending_,
                        .keepOpen = openPending_,
                        .remember = repeatSolo_,
                        .idle = soloIdle(),
                        .address = confirmedAddress_};
    if (!isOn() && selection.usesPair())
        selection.address = panel_->selectedAddress();
    return selection;
}

std::optional<DeviceController::Selection> DeviceController::currentStage() const
{
    // A changed route, changed devices or a ticked Zoom box hides the stage without clearing it,
    // so undoing the change brings it back.
    const bool shown = stagedReview_ && stagedReview_->route == panel_->provider() &&
                       stagedReview_->devices == panel_->selected() && !panel_->checkedZoom->isChecked();
    return shown ? stagedReview_ : std::nullopt;
}

std::optional<DeviceController::Selection> DeviceController::activeSolo() const
{
    const bool running = canSkipReview() && confirmedZoomAudio() && audio_->speakerReady();
    return running ? std::optional(currentSelection()) : std::nullopt;
}

void DeviceController::invalidateAssistantReview()
{
    preflight_.invalidate();
    stagedReview_.reset();
    reviewTicket_.reset();
}

Reply DeviceController::dropAndRefuse(Refusal refusal)
{
    invalidateAssistantReview();
    return refuse(refusal);
}

Reply DeviceController::stageDevices(const Json& params)
{
    // This precedes the checks, so even a refused request discards the earlier stage and its
    // ticket.
    invalidateAssistantReview();
    if (isOn() || panelOpen())
        return refuse(Refusal::busy);
    const auto preset = savedTest();
    const auto request = DeviceRequest::parse(params, preset);
    if (!request)
        return refuse(Refusal::invalid);

    panel_->showDevices(request->selection.route, request->selection.devices);
    routeChanged();
    stagedOpen_ = request->open;
    stagedIdle_ = request->idle;
    stagedAddress_ = request->address;
    if (stagedAddress_)
        panel_->showAddress(*stagedAddress_);
    panel_->showIdle(request->selection.idle);
    // Stored after the panel has been set, because currentStage() compares it with what the panel
    // shows.
    stagedReview_ = request->selection;
    return succeed();
}

Reply DeviceController::assistantReview(const ReviewOptions& options)
{
    // A review of the running session needs one to be on, a review of a stage needs it to be off,
    // and an open panel blocks both.
    if (!fits(options))
        return refuse(Refusal::busy);
    const auto candidate = options.activeOnly ? activeSolo() : currentStage();
    if (!candidate)
        return dropAndRefuse(Refusal::consentRequired);
    refresh();

    Review::Terms terms{.reviewAll = reviewAll(), .available = routeAvailable_};
    // For solo use, availability means that full review is off. With full review on, a staged solo
    // selection is answered with "ready" false and no client, while an active one is refused
    // below.
    if (options.activeOnly || (routeAvailable_ && candidate->solo)) {
        terms.available = !terms.reviewAll;
        if (terms.available && candidate->canBeHandedOver())
            terms.handoffClient = options.handoffClient;
    }
    if (options.activeOnly) {
        if (!terms.handoffClient)
            return dropAndRefuse(Refusal::unavailable);
        // Holding the pointer ties the ticket to this very audio object and keeps it alive, so a
        // later session cannot pass for it.
        terms.existingRoute = audio_;
    }

    // Changed terms drop the stage too, so the devices must be staged again before the next
    // review.
    if (reviewTicket_ && (reviewTicket_->expires <= uptime() || reviewTicket_->terms != terms))
        return dropAndRefuse(Refusal::stale);
    // Reviewing again under equal terms returns the same ticket and does not extend it: issued at
    // 1000 s and reviewed at 1060 s, it still ends at 1090 s.
    if (!reviewTicket_)
        reviewTicket_ = Review{newUuidText().toLower(), uptime() + ticketLifeSeconds, terms};

    auto reply =
        succeed(merged(candidate->summary(),
                       {{"ticket", reviewTicket_->id}, {"duplex", candidate->duplex}, {"ready", terms.available}}));
    if (terms.handoffClient)
        reply["handoffClient"] = *terms.handoffClient;
    return reply;
}

Reply DeviceController::assistantStart(const QString& ticket, const ReviewOptions& options)
{
    if (!fits(options))
        return dropAndRefuse(Refusal::busy);
    // A wrong ticket leaves the real one alone; the right one is spent whatever follows.
    if (!reviewTicket_ || reviewTicket_->id != ticket)
        return refuse(Refusal::stale);
    // Ticket and candidate are copied out first, because the invalidation below clears what both
    // are read from.
    const auto review = *reviewTicket_;
    const auto candidate = options.activeOnly ? activeSolo() : currentStage();
    invalidateAssistantReview();
    if (!candidate)
        return refuse(Refusal::stale);
    refresh();

    const auto& terms = review.terms;
    if (uptime() >= review.expires || reviewAll() != terms.reviewAll)
        return refuse(Refusal::stale);
    // The client that starts must be the one named in the review. A ticket without a client never
    // allows a handover.
    const bool handoverAllowed =
        terms.handoffClient && terms.handoffClient == options.handoffClient && candidate->canBeHandedOver();
    if ((candidate->solo && terms.reviewAll) || ((options.activeOnly || options.handoffClient) && !handoverAllowed))
        return refuse(Refusal::consentRequired);

    // The session already runs, so success only confirms that its audio is still the object that
    // was reviewed.
    if (options.activeOnly)
        return terms.available && terms.existingRoute == audio_ ? succeed() : refuse(Refusal::stale);
    if (terms.existingRoute)
        return refuse(Refusal::stale);
    // The first flag is the answer at review time, the second is the present state; both must
    // agree to start.
    if (!terms.available || !routeAvailable_)
        return refuse(Refusal::unavailable);

    showSoloSettings(*candidate);
    // begin() returns nothing and ends a failed start through stop(), so isOn() is the only result
    // to read.
    begin(*candidate, {.updatePreset = candidate->solo});
    return isOn() ? succeed() : refuse(Refusal::unavailable);
}

Reply DeviceController::deviceStatus() const
{
    const auto shown = currentSelection();
    const auto address = shown.usesPair() ? panel_->selectedAddress() : SoloAddressing();
    const bool compatibility = panel_->showsCompatibility();
    // With no session on, a staged idle choice takes precedence over the panel's. The last failure
    // stays in the status until the next session begins.
    auto status = succeed({{"route", deviceProviderWords.word(shown.route)},
                           {"active", isOn()},
                           {"ready", ready_},
                           {"webcam", shown.devices.contains(DeviceSelection::webcam)},
                           {"mic", shown.devices.contains(DeviceSelection::mic)},
                           {"speaker", shown.devices.contains(DeviceSelection::speaker)},
                           {"nativeAudio", DeviceInstallation::audioInstalled()},
                           {"nativeWebcam", DeviceInstallation::cameraInstalled()},
                           {"compatibilityAudio", compatibility && BlackHoleAudioBus::available()},
                           {"compatibilityVideo", compatibility && LiveAvatarOutput::available()},
                           {"videoSubscriber", output() && output()->hasClients()},
                           {"zoomDuplex", confirmedDuplex_},
                           {"soloIdle", soloIdleWords.word(isOn() ? shown.idle : stagedIdle_.value_or(shown.idle))},
                           {"rememberSolo", savedTest().has_value()},
                           {"addressMode", SoloAddressing::modeWords.word(address.mode)},
                           {"soloDyadHint", address.soloDyadHint}});
    if (lastFailure_)
        status["lastFailure"] = rawValue(lastFailure_->cause);
    return merged(status, address.status(false));
}

Reply DeviceController::assistantAgreements() const
{
    // The most specific choice wins: a valid stage, then a proposal while off, then the panel or
    // running session. A session begun with local consent only is reported as active but not as
    // approved.
    const auto selection = currentStage().value_or(proposing() ? *proposed_ : currentSelection());
    const bool approved = isOn() && !localConsentOnly_;
    return succeed(
        merged(selection.summary(),
               {{"active", isOn()}, {"mediaApproved", approved}, {"duplexTested", approved && confirmedDuplex_}}));
}

Reply DeviceController::assistantCheck()
{
    if (isOn() || panelOpen())
        return refuse(Refusal::busy);
    return runLocalCheck() ? succeed() : refuse(Refusal::unavailable);
}

} // namespace sollerin
