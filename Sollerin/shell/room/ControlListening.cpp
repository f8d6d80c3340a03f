/*
 * Reads and changes how the host listens: when it may be interrupted, whether acknowledgments are
 * filtered and how backchannels are handled. A change is checked for its form, then for locks and
 * permission, and the reply reports the state that holds afterwards. The acknowledgment switch and
 * the backchannel patch share policyRevision_, so a change through either one makes an older patch
 * stale.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/shell/room/ControlCall.h"
#include "platform/core/Defaults.h"

// With a conversation these change that conversation's own rules; without one, the stored preferences.

namespace sollerin {
namespace {

using Mode = InterruptionGate::Mode;

} // namespace

bool PracticeRoom::mayMonitor(const Peer& peer) const
{
    // Callers come here without a conversation too, so scopeMatches has to turn down a null live_
    // or audio before the dereferences that follow it.
    return scopeMatches(peer, live_.get(), devices_->audio().get()) && live_->monitoringAllowed() &&
           devices_->confirmedZoomAudio() && devices_->audio()->speakerReady();
}

bool PracticeRoom::mayFilterAcknowledgments(const Peer& peer) const
{
    return mayMonitor(peer) && live_->interruptMode() == Mode::natural;
}

bool PracticeRoom::listeningRulesAreLocked() const
{
    // Devices that are on lock the rules only while there is no conversation; during one, the
    // conversation itself decides whether to accept a change.
    return pendingHandoff_ || hasSheet() || (!live_ && devices_->isOn());
}

Reply PracticeRoom::interruptionControl(const ControlCall& call)
{
    if (!call.params.empty()) {
        const auto wanted =
            call.params.size() == 1 ? interruptionModeWords.parse(textAt(call.params, "mode")) : std::nullopt;
        if (!wanted)
            return refuse(Refusal::invalid);
        if (listeningRulesAreLocked())
            return refuse(Refusal::busy);
        if (!live_) {
            // An outstanding device review was made under the old mode, so it is invalidated
            // before the preference changes.
            devices_->invalidateAssistantReview();
            interruptionPreference_ = *wanted;
            Defaults::standard().set("solo.interruption", interruptionModeWords.word(*wanted));
        } else if (!mayMonitor(*call.peer) || !live_->changeInterruption(*wanted)) {
            return refuse(Refusal::denied);
        }
    }

    const Mode mode = live_ ? live_->interruptMode() : interruptionPreference_;
    const bool monitoring = mayMonitor(*call.peer);
    return succeed({{"mode", interruptionModeWords.word(mode)},
                    {"available", monitoring || (!live_ && !devices_->isOn() && !pendingHandoff_)},
                    {"active", monitoring && mode != Mode::off}});
}

Reply PracticeRoom::acknowledgmentControl(const ControlCall& call)
{
    const bool filtering = mayFilterAcknowledgments(*call.peer);
    if (!call.params.empty()) {
        const auto wanted = call.params.size() == 1 ? boolAt(call.params, "enabled") : std::nullopt;
        if (!wanted)
            return refuse(Refusal::invalid);
        if (listeningRulesAreLocked())
            return refuse(Refusal::busy);
        if (!live_) {
            idlePolicy_->apply({{"enabled", *wanted}});
            storeAcknowledgments(*wanted);
        } else if (!filtering || !live_->setAcknowledgmentFilter(*wanted)) {
            // Denied means that the peer may not filter at all; busy means that it may, but the
            // conversation did not take the change.
            return refuse(filtering ? Refusal::busy : Refusal::denied);
        }
        ++policyRevision_;
    }

    const bool enabled = live_ ? live_->acknowledgmentFilter() : acknowledgmentPreference_;
    return succeed({{"enabled", enabled},
                    {"available", filtering || (!live_ && !listeningRulesAreLocked())},
                    {"active", enabled && filtering}});
}

Reply PracticeRoom::backchannelControl(const ControlCall& call)
{
    if (call.is("backchannel_get"))
        return call.params.empty() ? backchannelReport(*call.peer) : refuse(Refusal::invalid);

    const auto* const patch = objectAt(call.params, "patch");
    // The patch must name the revision it was based on. With policyRevision_ at 4, a patch for 4
    // is applied and raises it to 5, so sending the same patch again is stale. A malformed request
    // gets the same answer.
    if (call.params.size() != 2 || wholeNumberAt(call.params, "revision") != policyRevision_ || !patch ||
        patch->empty())
        return refuse(Refusal::stale);
    if (hasSheet() || pendingHandoff_)
        return refuse(Refusal::busy);
    // This is a copy, so a patch that is refused here or further down leaves the settings in use
    // untouched.
    auto settings = live_ ? live_->backchannels() : *idlePolicy_;
    if (!settings.apply(*patch))
        return refuse(Refusal::invalid);

    if (live_ && !mayFilterAcknowledgments(*call.peer))
        return refuse(Refusal::denied);
    if (live_ ? !live_->updateBackchannels(settings) : devices_->isOn())
        return refuse(Refusal::busy);
    if (!live_) {
        *idlePolicy_ = settings;
        // Keeps the separate acknowledgment preference in step with the enabled flag inside the
        // policy; acknowledgmentControl does the same from the other side.
        storeAcknowledgments(settings.enabled());
        Defaults::standard().set("solo.backchannels", settings.values());
    }
    ++policyRevision_;
    return backchannelReport(*call.peer);
}

Reply PracticeRoom::backchannelReport(const Peer& peer) const
{
    const auto& settings = live_ ? live_->backchannels() : *idlePolicy_;
    const bool reportsCounts = live_ && settings.choice("report_to_agent") == "counts";
    // Counts that the settings do not release are sent as zeros, so the reply has the same keys in
    // both cases.
    return succeed({{"revision", policyRevision_},
                    {"settings", settings.values()},
                    {"active", settings.enabled() && mayFilterAcknowledgments(peer)},
                    {"counts", reportsCounts ? live_->reactionCounts()
                                             : Json{{"ignored", 0}, {"promoted", 0}, {"uncertain", 0}}}});
}

void PracticeRoom::storeAcknowledgments(bool enabled)
{
    devices_->invalidateAssistantReview();
    acknowledgmentPreference_ = enabled;
    Defaults::standard().set("solo.acknowledgments", enabled);
}

} // namespace sollerin
