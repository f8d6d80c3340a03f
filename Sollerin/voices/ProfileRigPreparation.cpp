/*
 * Takes a hidden rig through loading, a trial camera frame and the handover. warm() waits for the
 * rig's "ready" event, probe() requests a frame and has it decoded in the background, and finish()
 * records the result and reports it. Callbacks are tied to attempt_, which cancel() revokes, so
 * late answers from a dropped rig have no effect.
 */
#include "Sollerin/voices/ProfileRigPreparation.h"

#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/video/AvatarFeed.h"
#include "platform/core/SerialQueue.h"
#include "platform/ui/View.h"

namespace sollerin {
namespace {

constexpr auto firstFrameLimit = 5s;

} // namespace

ProfileRigPreparation::ProfileRigPreparation(RigMaker makeRig)
    : makeRig_(makeRig ? std::move(makeRig) : [](LocalHost host) { return std::make_shared<AvatarStage>(host); })
{
}

void ProfileRigPreparation::warm(HostProfile profile, QWidget* behind, std::function<void(bool)> completion)
{
    // Must come first, because it clears the same fields that are set next.
    cancel();
    rig_ = makeRig_(profile.avatarHost());
    profile_ = std::move(profile);
    completion_ = std::move(completion);

    // Gives the rig the same frame as the visible view, but beneath it.
    if (auto* parent = dynamic_cast<ui::View*>(behind->parentWidget()))
        parent->add(rig_->view(), ui::frameOf(behind))->stackUnder(behind);
    rig_->onEvent =
        attempt_.guard([this](const Json& event) { textAt(event, "event") == "ready" ? probe() : finish(false); });
}

void ProfileRigPreparation::probe()
{
    // The limit runs from the "ready" event, not from the call of warm().
    frameDeadline_.once(firstFrameLimit, [this] { finish(false); });
    rig_->cameraFrame([report = attempt_.guard([this](bool valid) { finish(valid); })](std::optional<QString> image) {
        runInBackground([report, image = std::move(image)] {
            postToMain([report, valid = image && AvatarFeed::decode(*image)]() mutable { report(valid); });
        });
    });
}

void ProfileRigPreparation::finish(bool ready)
{
    // Copied because cancel() clears it. It is called last, when the state is settled, as it may
    // call back into this object.
    const auto completion = completion_;
    frameDeadline_.stop();
    frameReady_ = ready;
    if (!ready)
        cancel();
    notify(completion, ready);
}

bool ProfileRigPreparation::readyFor(const HostProfile& profile) const
{
    return profile_ == profile && frameReady_ && rig_->cameraAvailable();
}

std::shared_ptr<AvatarStage> ProfileRigPreparation::take(const std::optional<HostProfile>& profile)
{
    if (!frameReady_ || profile != profile_)
        return nullptr;
    // Moved out before cancel(), which would otherwise dispose of the stage being handed over.
    auto warmed = std::exchange(rig_, nullptr);
    cancel();
    return warmed;
}

bool ProfileRigPreparation::canReplace(const std::optional<HostProfile>& current, const HostProfile& next,
                                       bool needsWarm) const
{
    // A different profile may step in only if it needs no warming and no preparation is under way.
    return !current || current == next || (!needsWarm && !profile_);
}

void ProfileRigPreparation::cancel()
{
    attempt_.revoke();
    frameDeadline_.stop();
    completion_ = nullptr;
    profile_.reset();
    frameReady_ = false;
    if (const auto dropped = std::exchange(rig_, nullptr))
        dropped->dispose();
}

} // namespace sollerin
