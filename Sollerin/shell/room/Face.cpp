/*
 * Drives the avatar's face from the state of the room. faceContext collects the preferences, the
 * rig and what the feed or the paired chat is doing; updateFacePose turns that into face values,
 * hands them to the stages that have a rig and sets its own timer for the next round. The timer
 * stops once the face is still, so a change of state has to call updateFacePose to wake it, as the
 * two toggles do.
 */
#include "Sollerin/shell/room/PracticeRoom.h"

#include "Sollerin/audio/DeviceAudio.h"
#include "Sollerin/avatar/AvatarQuality.h"
#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/FaceController.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/devices/DeviceController.h"
#include "Sollerin/realtime/LiveFeedController.h"
#include "Sollerin/shell/PracticeStage.h"
#include "Sollerin/stage/PrivateStage.h"
#include "Sollerin/video/AvatarSignalBadge.h"

namespace sollerin {
namespace {

using Rig = FaceContext::Rig;

// Updates per second. The resting rate serves when only speech needs refreshing, the cue rate
// while the face is active, and the maximum caps the rate used with fast cues.
constexpr int restingFaceRate = 5;
constexpr int cueFaceRate = 30;
constexpr int maxFaceRate = 60;

Rig rigOn(const PracticeStage& stage)
{
    // A ready rig wins over a flat drawing, so the 2D case is reached only while no rig is ready.
    if (stage.rigReady())
        return stage.rig()->fittedPortrait() ? Rig::portrait3d : Rig::vrm;
    return stage.drawing() ? Rig::portrait2d : Rig::none;
}

} // namespace

FaceContext PracticeRoom::faceContext()
{
    FaceContext context;
    context.fastCues = liveFeed().settings().current().fastCues;
    context.ownerAllows = allowCues_;
    context.ownerIdle = naturalIdle_;
    context.reduced = SystemConditions::current().reduceMotion;
    if (video_ && personalChat() && !shuttingDown_)
        context.rig = rigOn(*stage_);

    const auto profile = currentProfile();
    // The rig is part of the identity, so moving the same host from a 2D portrait to a 3D one also
    // changes the string.
    context.identity =
        QStringList{memoryProfile(), displayName(), profile ? profile->wakeName : "", rigWords.word(context.rig)}.join(
            '|');

    // A performing feed takes precedence over a paired conversation. If neither applies, the
    // pairing, grant and speech fields keep their defaults.
    if (const auto session = liveFeed().performingFace(); session && canEditPersonalChat())
        describeFeed(context, *session);
    else if (canEditPersonalChat() && live_ && live_->phase() != VoicePhase::finished && pairedController_)
        describeConversation(context);
    return context;
}

void PracticeRoom::describeFeed(FaceContext& context, const QUuid& session)
{
    context.pairing = session;
    context.connected = true;
    context.granted = true;
    // Speaking outranks thinking and thinking outranks listening, so exactly one of the three is
    // true.
    context.speaking = liveFeed().speaking();
    context.thinking = !context.speaking && liveFeed().awaitingChat();
    context.listening = !context.speaking && !context.thinking;
}

void PracticeRoom::describeConversation(FaceContext& context)
{
    using enum AvatarSignalBadge;
    const auto activity = live_->cameraActivity();
    const auto phase = live_->phase();

    context.pairing = signalPairing_;
    context.connected = live_->pairedAssistantTitle() && activity != disconnected;
    context.paused = isOneOf(activity, offRecord, privacyPaused, droppedPoint, bargedIn, leaving, degraded) ||
                     isHeld(phase) || workspace_->paused();
    context.slide =
        !screenWithdrawn_ && workspace_->projection() == PrivateStage::Projection::window && screen_->presenting();
    // Unlike with the feed, all three can be false here, for example in the ready phase. Listening
    // also needs a matching camera activity, not just the phase.
    context.speaking = phase == VoicePhase::speaking;
    context.thinking = phase == VoicePhase::thinking;
    context.listening = phase == VoicePhase::listening && isOneOf(activity, listening, waitingForName);

    // With the virtual devices off, local control is enough. With them on, they must be ready,
    // include the webcam and carry the audio route named in the grant; otherwise granted keeps its
    // default.
    if (!devices_->isOn())
        context.granted = holdsLocalControl(*pairedController_);
    else if (devices_->ready() && devices_->audio() && devices_->active().contains(DeviceSelection::webcam))
        context.granted = scopeMatches(*pairedController_, live_.get(), devices_->audio().get());
}

void PracticeRoom::updateFacePose()
{
    const auto context = faceContext();
    // Keeping the old values lets one last change reach the rigs after movement has ended, while
    // an unchanged, still face costs them nothing.
    const auto previous = std::exchange(faceValues_, faces_->pose(context, uptime()));
    const bool moving = faces_->active() || faces_->needsSpeechRefresh();
    if (moving || previous != faceValues_) {
        for (auto* stage : stages()) {
            if (stage->rig())
                stage->rig()->updateFace(faceValues_);
        }
    }
    if (!moving)
        return faceTimer_.stop();

    // With fast cues, a tier of 120 Hz is capped to 60; without them the rate is 30. If only
    // speech needs refreshing, it drops to 5, one update every 0.2 seconds.
    const int cueRate = context.fastCues ? std::min(hz(AvatarQuality::shared().tier()), maxFaceRate) : cueFaceRate;
    const int rate = faces_->active() ? cueRate : restingFaceRate;
    // The timer is set again only if the rate changed or it is not running, so extra calls in
    // between do not keep pushing the next update back.
    if (std::exchange(faceRate_, rate) != rate || !faceTimer_.isActive())
        faceTimer_.repeat(Seconds(1.0 / rate), [this] { updateFacePose(); });
}

void PracticeRoom::toggleNeutralOnly()
{
    allowCues_ = !allowCues_;
    // The stored setting has the opposite sense of the member, hence the negation. The same holds
    // for the idle setting below.
    Defaults::standard().set("avatar.neutralOnly", !allowCues_);
    updateFacePose();
    updateMenu();
}

void PracticeRoom::toggleNaturalIdle()
{
    naturalIdle_ = !naturalIdle_;
    Defaults::standard().set("avatar.noIdle", !naturalIdle_);
    updateFacePose();
    updateMenu();
}

} // namespace sollerin
