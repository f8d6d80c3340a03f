#pragma once

#include "Sollerin/avatar/AvatarPlaybackClock.h"
#include "Sollerin/avatar/AvatarQuality.h"
#include "Sollerin/avatar/FacePose.h"
#include "Sollerin/avatar/PreviewCadence.h"
#include "Sollerin/voices/LocalHost.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Timer.h"

class QWidget;

namespace sollerin {

class WebPage;

// One host's 3D character, drawn by the studio page in a web view: either the live stage or the character editor.
// Make one only when `available`. Main thread.
class AvatarStage {
public:
    struct Options {
        bool editing = false;
        // Gives the page a neutral seed: no saved looks and no reduced motion.
        bool test = false;
        // Shown in place of the saved look.
        std::optional<Json> look;
    };

    static QString bundle();
    static bool available();
    static PowerHint power() { return PowerHint::current(); }

    // The host's current look and its named looks, newest first.
    static std::optional<Json> profile(LocalHost host);
    static Json collection(LocalHost host);
    // None removes the current look. A refused look changes nothing.
    static bool save(const std::optional<Json>& look, LocalHost host);
    // The installed voices that suit the host, best first, and the one that its look selects.
    static std::vector<SystemVoice> voices(LocalHost host);
    static std::optional<SystemVoice> voice(LocalHost host);

    AvatarStage(LocalHost host, const Options& options);
    explicit AvatarStage(LocalHost host);
    ~AvatarStage();

    // Every event that the stage accepts. It may dispose of the stage or destroy it.
    std::function<void(const Json& event)> onEvent;

    // An ordinary child widget for the owner to place. Null after `dispose`.
    QWidget* view() const;
    LocalHost host() const { return host_; }
    bool ready() const { return ready_; }
    bool fittedPortrait() const { return fittedPortrait_; }
    std::int64_t generation() const { return generation_; }

    void receive(const Json& event);
    // The owner posts "power", "pause" and "liveLevel" itself.
    void post(Json message);
    void updateFace(const FacePose& values);
    bool eyesClosed() const { return eyesClosed_; }
    void setEyesClosed(bool closed);

    void play(const Json& score, double time, std::weak_ptr<const AvatarPlaybackClock> clock = {});
    void sync(double time);
    void stop();

    // Base64 of a 1280 × 720 still, or none. `done` is always called exactly once, perhaps before this returns.
    void cameraFrame(std::function<void(std::optional<QString>)> done);
    bool cameraAvailable() const;
    std::int64_t cameraRevision() const { return visibilityRevision_; }
    std::optional<double> measuredFPS() const;

    void dispose();

private:
    Json seed(const Options& options) const;
    void recordCost(const Json& event);
    void postFace();
    bool previewVisible() const;

    const LocalHost host_;
    const bool editing_;
    bool ready_ = false;
    bool fittedPortrait_ = false;
    bool paused_ = false;
    bool eyesClosed_ = false;
    FacePose face_;
    double faceAt_ = 0;
    std::int64_t generation_ = 0;
    std::int64_t visibilityRevision_ = 0;
    PreviewCadence cadence_;
    std::int64_t previewRate_;
    int previewHeight_;
    std::weak_ptr<const AvatarPlaybackClock> playback_;
    bool usesClock_ = false;
    // Null once the stage is disposed of.
    std::unique_ptr<WebPage> page_;
    Timer watch_;
    Lifetime lifetime_;
};

} // namespace sollerin
