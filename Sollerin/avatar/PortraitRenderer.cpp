#include "Sollerin/avatar/PortraitRenderer.h"

#include "Sollerin/avatar/Avatar.h"
#include "Sollerin/avatar/PortraitPipeline.h"
#include "Sollerin/avatar/StudioFolder.h"
#include "platform/core/SerialQueue.h"
#include "platform/gpu/Gpu.h"
#include "platform/gpu/GpuTexture.h"

#include <atomic>

namespace sollerin {
namespace {

constexpr QSize keyframeSize(1672, 941);
constexpr QSize cameraSize(1280, 720);
// The screen holds one picture, one is on its way there and one is being drawn; a second stage may hold one more.
constexpr std::size_t maxPreviewPictures = 4;

// Overlays are drawn here, so that the GPU's thread is free for the next picture meanwhile.
SerialQueue& completionQueue()
{
    static auto* const queue = new SerialQueue("sollerin.portrait");
    return *queue;
}

GpuTexture* targetOfHeight(std::unique_ptr<GpuTexture>& target, int height)
{
    if (!target || target->size().height() != height)
        target = GpuTexture::create(QSize(height * 16 / 9, height));
    return target.get();
}

} // namespace

// Used on the GPU's thread only.
struct PortraitRenderer::Textures {
    bool draw(GpuTexture* target, const PortraitPose::Uniforms& uniforms)
    {
        return target && PortraitPipeline::shared()->draw(*target, {*eyes, *closed, *wide}, uniforms);
    }

    std::optional<QByteArray> drawForCamera(int height, const PortraitPose::Uniforms& uniforms)
    {
        if (!targetOfHeight(camera, cameraSize.height()))
            return {};
        const bool drawn = height >= cameraSize.height()
                               ? draw(camera.get(), uniforms)
                               : draw(targetOfHeight(reduced, height), uniforms) && reduced->scaleInto(*camera);
        QByteArray pixels(cameraSize.width() * cameraSize.height() * 4, Qt::Uninitialized);
        return drawn && camera->read(pixels.data()) ? std::optional(std::move(pixels)) : std::nullopt;
    }

    // The preview's latest drawing, in a picture that is used again once whoever showed it has let go of it. A new
    // picture for every frame leaves the allocator with megabyte holes that it hands back to the system only now and
    // then, so the resident size climbs in steps for as long as the host is drawn.
    QImage previewPicture()
    {
        std::erase_if(pictures, [&](const QImage& picture) { return picture.size() != preview->size(); });
        auto free = std::ranges::find_if(pictures, [](const QImage& picture) { return picture.isDetached(); });
        if (free == pictures.end()) {
            if (pictures.size() >= maxPreviewPictures)
                return preview->image();
            pictures.emplace_back(preview->size(), QImage::Format_RGB32);
            free = std::prev(pictures.end());
        }
        // Whoever let go of the picture last may have been painting from it on another thread.
        std::atomic_thread_fence(std::memory_order_acquire);
        return !free->isNull() && preview->read(free->bits()) ? *free : QImage();
    }

    std::unique_ptr<GpuTexture> eyes;
    std::unique_ptr<GpuTexture> closed;
    std::unique_ptr<GpuTexture> wide;
    std::unique_ptr<GpuTexture> preview;
    std::unique_ptr<GpuTexture> camera;
    std::unique_ptr<GpuTexture> reduced;
    std::vector<QImage> pictures;
};

bool PortraitRenderer::available()
{
    return PortraitPipeline::shared() && studioAvailable();
}

std::expected<std::shared_ptr<PortraitRenderer>, CameraFailure> PortraitRenderer::create(LocalHost host)
{
    if (!PortraitPipeline::shared())
        return cameraFailure("Portrait shader unavailable.");

    const auto eyes = Avatar::loadImage("avatars/" + localHostWords.word(host) + "/portrait.jpg");
    const auto closed = eyes ? Avatar::loadImage("avatars/" + localHostWords.word(host) + "/blink.jpg") : eyes;
    const auto wide = closed ? Avatar::loadImage("Portraits/" + localHostWords.word(host) + ".png") : closed;
    if (!wide)
        return std::unexpected(wide.error());
    if (eyes->size() != keyframeSize || closed->size() != keyframeSize ||
        wide->size().boundedTo(cameraSize) != cameraSize)
        return cameraFailure("Unexpected portrait dimensions.");

    const auto textures = std::make_shared<Textures>();
    bool loaded = false;
    Gpu::shared()->run([&] {
        textures->eyes = GpuTexture::create(*eyes);
        textures->closed = GpuTexture::create(*closed);
        textures->wide = GpuTexture::create(*wide);
        // A driver finishes compiling at the first draw, which would make a stage's first frames late.
        loaded =
            textures->eyes && textures->closed && textures->wide &&
            textures->draw(targetOfHeight(textures->preview, 360), PortraitPose().uniforms(0, {.distance = 1}, {}));
    });
    if (!loaded)
        return cameraFailure("Portrait unavailable.");
    return std::shared_ptr<PortraitRenderer>(new PortraitRenderer(host, textures));
}

PortraitRenderer::PortraitRenderer(LocalHost host, std::shared_ptr<Textures> textures)
    : host_(host)
    , textures_(std::move(textures))
{
}

void PortraitRenderer::encode(const Frame& frame, std::function<void(QImage)> done)
{
    Gpu::shared()->post(
        [textures = textures_, uniforms = uniforms(frame), height = frame.height, done = std::move(done)] {
            done(textures->draw(targetOfHeight(textures->preview, height), uniforms) ? textures->previewPicture()
                                                                                     : QImage());
        });
}

void PortraitRenderer::exportFrame(const Frame& frame, Overlay overlay,
                                   std::function<void(std::optional<QByteArray>)> done)
{
    Gpu::shared()->post([textures = textures_, uniforms = uniforms(frame), height = frame.height,
                         overlay = std::move(overlay), done = std::move(done)] {
        completionQueue().async([pixels = textures->drawForCamera(height, uniforms), overlay, done]() mutable {
            if (pixels && overlay) {
                QImage picture(reinterpret_cast<uchar*>(pixels->data()), cameraSize.width(), cameraSize.height(),
                               QImage::Format_RGB32);
                if (!overlay(picture))
                    pixels.reset();
            }
            done(std::move(pixels));
        });
    });
}

std::expected<QImage, CameraFailure> PortraitRenderer::frame(const Frame& frame)
{
    if (frame.height != 720 && frame.height != 1080)
        return cameraFailure("Unsupported portrait preview.");

    std::expected<QImage, CameraFailure> result = cameraFailure("Portrait unavailable.");
    Gpu::shared()->run([&] {
        auto* target = targetOfHeight(textures_->preview, frame.height);
        if (!target)
            return;
        if (!textures_->draw(target, uniforms(frame)))
            result = cameraFailure("Portrait rendering failed.");
        else if (result = target->image(); result->isNull())
            result = cameraFailure("Portrait readback failed.");
    });
    return result;
}

PortraitPose::Uniforms PortraitRenderer::uniforms(const Frame& frame) const
{
    return frame.pose.uniforms(frame.seconds, style, {.reduce = frame.reduce, .male = host_ == LocalHost::zudiva});
}

} // namespace sollerin
