#pragma once

#include "Sollerin/avatar/AvatarPlaybackClock.h"
#include "Sollerin/avatar/AvatarQuality.h"
#include "Sollerin/avatar/PortraitRenderer.h"
#include "Sollerin/avatar/PortraitTimeline.h"
#include "Sollerin/avatar/PreviewCadence.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Timer.h"

#include <QPointer>

class QWidget;

namespace sollerin {

class PortraitView;

// Puts one host's 2D portrait on screen and decides its pose, for the screen and for the camera. Main thread.
class PortraitStage {
public:
    // The live speech level: it ramps to each new value and falls silent when no further one comes.
    struct Envelope {
        float sample(double now) const;
        void set(float level, double now);

        float start = 0;
        float target = 0;
        double at = -std::numeric_limits<double>::infinity();
    };
    struct CameraPose {
        PortraitPose pose;
        bool reduce;
    };

    static std::expected<std::shared_ptr<PortraitStage>, CameraFailure>
    create(LocalHost host, std::shared_ptr<PortraitRenderer> prepared = nullptr);
    ~PortraitStage();

    std::function<FacePose()> facePose;
    std::function<void()> onFailure;

    // An ordinary child widget for the owner to place. Null after `dispose`.
    QWidget* view() const;
    PortraitRenderer& renderer() const { return *renderer_; }
    // Changes whenever a frame made before would show the wrong thing.
    std::int64_t generation() const { return generation_; }

    void power(PowerHint hint);
    void play(const Json& score, std::weak_ptr<const AvatarPlaybackClock> clock);
    void stop();
    // Hides the view as well.
    void pause(bool paused);
    bool paused() const { return paused_; }
    void dispose();

    float liveLevel() const;
    void setLiveLevel(float level);
    bool eyesClosed() const { return eyesClosed_; }
    void setEyesClosed(bool closed);

    CameraPose cameraPose();
    std::optional<double> measuredFPS() const;

private:
    explicit PortraitStage(std::shared_ptr<PortraitRenderer> renderer);

    bool visible() const;
    void restartPacing();
    void draw();
    void present(const QImage& picture, std::int64_t revision, const AvatarBudget::Frame& cost);

    const std::shared_ptr<PortraitRenderer> renderer_;
    QPointer<PortraitView> view_;
    std::int64_t generation_ = 0;
    bool eyesClosed_ = false;
    bool paused_ = false;
    bool reduce_ = false;
    int fps_ = 0;
    int height_ = 0;

    std::weak_ptr<const AvatarPlaybackClock> player_;
    std::optional<PortraitTimeline> timeline_;
    double lastTime_ = 0;
    Envelope envelope_;

    bool drawing_ = false;
    std::optional<double> lastDraw_;
    PreviewCadence cadence_;
    Timer frames_;
    Lifetime lifetime_;
};

} // namespace sollerin
