#pragma once

#include "Sollerin/conversation/VoicePhase.h"
#include "Sollerin/voices/LocalHost.h"
#include "platform/ui/Forward.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

class QVariantAnimation;

namespace sollerin {

class AvatarStage;
class CameraOverlayView;
class PortraitRenderer;
class PortraitStage;

// The 640 × 360 picture of the host: the test slide, a still or a live renderer, and the labels over them. The main
// window has one and the participant view another. Main thread.
class PracticeStage : public ui::View {
public:
    struct Shown {
        bool slide;
        bool video;
    };

    PracticeStage();
    ~PracticeStage() override;

    // Rounds the corners by covering them with the colour behind the stage, which works over a web view too.
    void roundAgainst(const QColor& surround);
    void arrange(Shown shown);
    void status(std::optional<VoicePhase> phase, const QString& name);
    // Swells the speaking ring for a moment; `level` is 0 to 1.
    void pulseRing(double level);

    // Both keep a renderer that already shows the host, and remove it when there is no host.
    void configureDrawing(std::optional<LocalHost> host, std::shared_ptr<PortraitRenderer> prepared,
                          const std::function<void()>& onFailure);
    void configureRig(std::optional<LocalHost> host, std::shared_ptr<AvatarStage> prepared,
                      const std::function<void(bool ready)>& report);
    void disposeRenderers();

    ui::ImageView* slide() const { return slide_; }
    ui::ImageView* portrait() const { return portrait_; }
    CameraOverlayView* cameraOverlay() const { return cameraOverlay_; }
    const std::shared_ptr<PortraitStage>& drawing() const { return drawing_; }
    const std::shared_ptr<AvatarStage>& rig() const { return rig_; }
    bool rigReady() const;
    // A live renderer shows the host, so no still is needed.
    bool isLive() const { return drawing_ || rigReady(); }

private:
    void placeRig();
    void dropDrawing();
    void dropRig();

    ui::Label* idle_;
    ui::ImageView* slide_;
    ui::ImageView* portrait_;
    CameraOverlayView* cameraOverlay_;
    ui::Label* notice_;
    ui::Label* badge_;
    QVariantAnimation* ring_;
    std::shared_ptr<PortraitStage> drawing_;
    std::shared_ptr<AvatarStage> rig_;
};

} // namespace sollerin
