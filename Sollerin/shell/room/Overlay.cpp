/*
 * Works out what the camera overlay says about the host and hands it to the stages.
 * `refreshCameraOverlay` picks a badge from the realtime feed or the conversation, drops it if the
 * settings do not show it, and writes badge, labels and branding into `feed_`. The stages are
 * updated last, from the completed feed. The badge also decides whether the host's eyes are held
 * closed.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/PortraitStage.h"
#include "Sollerin/common/EditionInfo.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/listening/MeetingSignals.h"
#include "Sollerin/maintenance/BrandControls.h"
#include "Sollerin/realtime/LiveFeedController.h"
#include "Sollerin/shell/CameraOverlayView.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/video/AvatarFeed.h"

namespace sollerin {
namespace {

using Badge = std::optional<AvatarSignalBadge>;

// False for an empty badge, so a caller may dereference the badge once this has returned true.
bool shows(const MeetingSignals& signals, Badge badge)
{
    return badge && signals.showsActivity(badgeInfo(*badge).rawValue);
}

// The assistant's cue replaces only the activities in which nothing more telling is going on.
AvatarSignalBadge conversationBadge(MeetingSignals& signals, AvatarSignalBadge activity)
{
    using enum AvatarSignalBadge;
    const auto cue = parseSignalBadge(signals.overlayCue());
    return isOneOf(activity, listening, deciding, waitingForName, preparing, thinking) && shows(signals, cue)
               ? *cue
               : activity;
}

// A change of host comes first, then the feed's own signal, and last the plain choice between
// speaking and listening. A candidate that the settings do not show is passed over for the next
// one. The last choice is not checked here but by `refreshCameraOverlay`.
AvatarSignalBadge feedBadge(const MeetingSignals& signals, const LiveFeedController& feed)
{
    if (feed.changingHost() && shows(signals, AvatarSignalBadge::changingHost))
        return AvatarSignalBadge::changingHost;
    if (const auto signal = parseSignalBadge(feed.visualSignal()); shows(signals, signal))
        return *signal;
    return feed.speaking() ? AvatarSignalBadge::replyAudio : AvatarSignalBadge::listening;
}

// The user's own caption wins, then the French wording if the language is French. Otherwise the
// result is empty, and no wording is prescribed to the feed.
std::optional<QString> captionFor(const MeetingSignals& signals, Badge badge)
{
    if (!badge)
        return std::nullopt;
    const auto& info = badgeInfo(*badge);
    const auto captions = signals.effectiveCaptions();
    if (const auto own = captions.find(info.rawValue); own != captions.end())
        return own->second;
    return signals.effectiveLanguage() == "fr" ? std::optional(info.french) : std::nullopt;
}

std::optional<QString> unlessEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace

// Housekeeping repeats this while a session exists or devices are on, so each step has to bear
// being run again with unchanged values.
void PracticeRoom::refreshCameraOverlay()
{
    updateFacePose();
    auto& signals = *meetingSignals_;
    const auto& overlay = signals.overlay();
    signals.setVoiceLanguage(live_ ? live_->indicatorLanguage() : std::nullopt);

    // Stays empty outside personal chat, and also when neither the feed is listening nor the
    // overlay is enabled.
    Badge badge;
    const auto& realtime = liveFeed();
    if (personalChat() && realtime.listening())
        badge = feedBadge(signals, realtime);
    else if (personalChat() && signals.overlayEnabled())
        badge = live_ ? conversationBadge(signals, live_->cameraActivity()) : AvatarSignalBadge::disconnected;
    // The two recording badges are dropped whatever the settings say. This is also the check for
    // badges that were chosen without one, such as `disconnected`.
    if (isOneOf(badge, AvatarSignalBadge::recordingOn, AvatarSignalBadge::recordingOff) || !shows(signals, badge))
        badge.reset();
    const auto& tuning = realtime.settings().current();
    feed_->setCustomBrand(branding().brand());
    feed_->setBrandSize(tuning.brandSize);
    // Zero stands for a build number that is not to be shown.
    feed_->setBadgeBuild(tuning.showBuild ? EditionInfo::current().build : 0);
    feed_->setMediaNoticeStyle(realtime.media().style());
    feed_->setMediaNotice(realtime.notice());
    // Uses the filtered badge: if `disconnected` is not shown, the eyes stay open even with the
    // option on.
    holdEyes(badge == AvatarSignalBadge::disconnected && overlay.closeEyesWhenDisconnected);

    // The realtime provider takes precedence over the selected client, and that over the assistant
    // paired with the session. If none applies, the label stays empty.
    std::optional<QString> agent;
    if (overlay.showAgent && realtime.provider())
        agent = realtime.provider();
    else if (overlay.showAgent && realtime.listening())
        agent = title(selectedClient());
    else if (overlay.showAgent && live_)
        agent = live_->pairedAssistantTitle();
    std::optional<QString> model;
    // A model is named only beside an agent, so hiding the agent hides the model too.
    if (agent && overlay.showModel)
        model = unlessEmpty(realtime.provider() ? "GPT-Live" : signals.overlayModelLabel());

    feed_->setBadgeMaxWidth(overlay.maxWidth);
    feed_->setBadgeVersion(signals.visibleVersion());
    feed_->setShowModel(overlay.showModel);
    feed_->setBadgeLanguage(signals.effectiveLanguage());
    feed_->setSignalBadge(badge);
    // A corner that cannot be parsed falls back to the middle left.
    feed_->setBadgeCorner(badgeCornerWords.parse(overlay.corner).value_or(AvatarBadgeCorner::middleLeft));
    feed_->setBadgeCaption(captionFor(signals, badge));
    feed_->setCountryCode(unlessEmpty(signals.effectiveCountryCode()));
    feed_->setAgentLabel(agent);
    feed_->setModelLabel(model);
    for (auto* stage : stages())
        stage->cameraOverlay()->update(displayName(), *feed_);
}

void PracticeRoom::holdEyes(bool closed)
{
    // `exchange` stores the new state and returns the old one. The periodic refresh thus reaches
    // the renderers only when the state changes.
    if (std::exchange(heldClosed_, closed) == closed)
        return;
    for (auto* stage : stages()) {
        if (stage->drawing())
            stage->drawing()->setEyesClosed(closed);
        if (stage->rig())
            stage->rig()->setEyesClosed(closed);
    }
    // A stage that is not live shows a still, which has to be rendered again, under a new serial,
    // before the changed eyes can be seen.
    if (!stage_->isLive()) {
        ++serial_;
        renderStill();
    }
}

} // namespace sollerin
