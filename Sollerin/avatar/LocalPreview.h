#pragma once

#include "Sollerin/avatar/CameraFailure.h"
#include "Sollerin/avatar/Scene.h"
#include "platform/gpu/Gpu.h"
#include "platform/system/SystemConditions.h"

#include <QImage>

namespace sollerin {

class GpuTexture;

// Small pictures of the synthetic scenes. It scales on the GPU until that fails once, and on the processor from then
// on. One thread at a time.
class LocalPreview {
public:
    static constexpr int width = 640;
    static constexpr int height = 360;

    // Null gives a preview that never uses the GPU.
    explicit LocalPreview(Gpu* device = Gpu::shared());
    ~LocalPreview();

    // "metal" or "cpu".
    QString engine() const;
    std::expected<QImage, CameraFailure> frame(double seconds, const Scene& scene = Scene::intro(),
                                               bool eyesClosed = false);

    // Seconds between redraws; none when the preview should stay still.
    static std::optional<double> interval(bool cpu, const SystemConditions& conditions);

private:
    Gpu* gpu_;
    std::unique_ptr<GpuTexture> source_;
    std::unique_ptr<GpuTexture> target_;
};

} // namespace sollerin
