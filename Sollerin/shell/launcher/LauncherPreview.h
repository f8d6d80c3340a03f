#pragma once

#include "platform/core/Lifetime.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Timer.h"
#include "platform/gpu/Gpu.h"
#include "platform/ui/Forward.h"

#include <QImage>

namespace sollerin {

class LocalPreview;

// The launcher's animated picture, with its engine line and its pause button. It renders one frame at a time, and none
// while nobody can see it. Main thread.
class LauncherPreview {
public:
    // The widgets must outlive this object.
    struct Controls {
        ui::ImageView* picture;
        ui::Label* engine;
        ui::Button* toggle;
    };

    // A null device gives a preview that never uses the GPU.
    explicit LauncherPreview(const Controls& controls, Gpu* device = Gpu::shared());
    ~LauncherPreview();

    // Shows every frame there as well, and from then on renders even while the launcher is hidden.
    void mirrorTo(ui::ImageView* stageImage) { stageImage_ = stageImage; }

    // Begins afresh, unless the user paused it on a picture.
    void start();
    // Keeps the last picture.
    void stop();
    // For the checks: the first frame, at once. False when it cannot be rendered.
    bool showStill();
    // For the checks: whether the engine line names, and only names, the engine that the renderer uses now.
    bool namesItsEngine();

private:
    struct Frame {
        // Null when rendering failed.
        QImage image;
        bool cpu;
    };

    void render();
    Frame renderAt(double seconds);
    void present(const Frame& frame);
    void waitForAnimation();
    void togglePreview();

    const Controls controls_;
    Gpu* const device_;
    ui::ImageView* stageImage_ = nullptr;
    bool paused_ = false;
    Timer next_;
    Lifetime generation_;
    // Used on `graphics_` only.
    std::unique_ptr<LocalPreview> renderer_;
    SerialQueue graphics_{"com.quorvanestudio.sollerin.preview"};
};

} // namespace sollerin
