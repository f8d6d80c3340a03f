#pragma once

#include "Sollerin/voices/HostProfile.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Timer.h"

class QWidget;

namespace sollerin {

class AvatarStage;

// Loads the 3D character of the next profile out of sight, and hands it over once it has delivered a camera frame. One
// preparation at a time. Main thread.
class ProfileRigPreparation {
public:
    using RigMaker = std::function<std::shared_ptr<AvatarStage>(LocalHost)>;

    // By default a rig is the live character stage of the host.
    explicit ProfileRigPreparation(RigMaker makeRig = {});
    ~ProfileRigPreparation() { cancel(); }

    // The completion is not called for a preparation that is cancelled or replaced.
    void warm(HostProfile profile, QWidget* behind, std::function<void(bool ready)> completion);
    bool readyFor(const HostProfile& profile) const;
    // The warmed stage of exactly this profile, which ends the preparation.
    std::shared_ptr<AvatarStage> take(const std::optional<HostProfile>& profile);
    // Whether `next` may take the place of a profile that is already on its way to the conversation.
    bool canReplace(const std::optional<HostProfile>& current, const HostProfile& next, bool needsWarm) const;
    void cancel();

    const std::optional<HostProfile>& profile() const { return profile_; }
    bool frameReady() const { return frameReady_; }

private:
    void probe();
    void finish(bool ready);

    const RigMaker makeRig_;
    std::optional<HostProfile> profile_;
    bool frameReady_ = false;
    std::shared_ptr<AvatarStage> rig_;
    std::function<void(bool)> completion_;
    Timer frameDeadline_;
    Lifetime attempt_;
};

} // namespace sollerin
