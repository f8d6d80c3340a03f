#pragma once

#include "Sollerin/avatar/CameraFailure.h"
#include "Sollerin/avatar/PortraitPose.h"
#include "Sollerin/avatar/PortraitStyle.h"

#include <QImage>

#include <functional>
#include <memory>

namespace sollerin {

// Draws one host's animated 2D portrait on the GPU. One thread at a time; it may be released while frames are on their
// way, and they still arrive.
class PortraitRenderer {
public:
    struct Frame {
        // The animation's clock: uptime, for anything live.
        double seconds = 0;
        PortraitPose pose;
        bool reduce = false;
        int height = 720;
    };
    // Draws on the finished 1280 × 720 picture, and answers whether the frame may be used.
    using Overlay = std::function<bool(QImage& picture)>;

    static bool available();
    static std::expected<std::shared_ptr<PortraitRenderer>, CameraFailure> create(LocalHost host);

    LocalHost host() const { return host_; }

    // Returns at once. `done` runs on the GPU's thread with the 16:9 picture, which is null when drawing failed.
    void encode(const Frame& frame, std::function<void(QImage)> done);
    // One camera frame of 1280 × 720 BGRA, drawn at the frame's height and enlarged. Returns at once; `overlay` and
    // `done` run on a thread of the renderers' own.
    void exportFrame(const Frame& frame, Overlay overlay, std::function<void(std::optional<QByteArray>)> done);
    // A still of 720 or 1080 lines. Waits for the GPU.
    std::expected<QImage, CameraFailure> frame(const Frame& frame);

    PortraitStyle style;

private:
    struct Textures;

    PortraitRenderer(LocalHost host, std::shared_ptr<Textures> textures);
    PortraitPose::Uniforms uniforms(const Frame& frame) const;

    const LocalHost host_;
    const std::shared_ptr<Textures> textures_;
};

} // namespace sollerin
