/*
 * Renders a synthetic frame and shrinks it to 640 × 360, through two textures made once in the
 * constructor or else with QImage. `gpu_` doubles as the switch: clearing it moves both frame()
 * and engine() to the processor for good.
 */
#include "Sollerin/avatar/LocalPreview.h"

#include "Sollerin/avatar/SyntheticFrame.h"
#include "platform/gpu/GpuTexture.h"

namespace sollerin {

LocalPreview::LocalPreview(Gpu* device)
    : gpu_(device)
{
    if (!gpu_)
        return;
    gpu_->run([this] {
        source_ = GpuTexture::create(QSize(SyntheticFrame::width, SyntheticFrame::height));
        target_ = GpuTexture::create(QSize(width, height));
    });
    if (!source_ || !target_)
        gpu_ = nullptr;
}

LocalPreview::~LocalPreview() = default;

QString LocalPreview::engine() const
{
    return gpu_ ? "metal" : "cpu";
}

std::expected<QImage, CameraFailure> LocalPreview::frame(double seconds, const Scene& scene, bool eyesClosed)
{
    const auto full = SyntheticFrame::render(scene, seconds, eyesClosed);
    if (!full)
        return full;

    // Stays null without a GPU or when a GPU step fails. The processor then scales this same
    // frame, so the switch costs the caller no picture.
    QImage small;
    if (gpu_) {
        gpu_->run([&] {
            if (source_->write(*full) && source_->scaleInto(*target_))
                small = target_->image();
        });
    }
    if (small.isNull()) {
        gpu_ = nullptr;
        small = full->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (small.isNull())
        return cameraFailure("Local preview unavailable.");
    return small;
}

std::optional<double> LocalPreview::interval(bool cpu, const SystemConditions& conditions)
{
    if (conditions.reduceMotion || conditions.thermalState == ThermalState::critical)
        return {};
    // Critical heat has already returned none above, so serious heat is the worst that gets here:
    // two redraws a second.
    const bool sparing = cpu || conditions.lowPower || conditions.thermalState == ThermalState::serious;
    return sparing ? 0.5 : SyntheticFrame::duration;
}

} // namespace sollerin
