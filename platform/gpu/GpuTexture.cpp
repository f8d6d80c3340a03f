/*
 * Keeps a picture in a texture with a framebuffer attached to it, so that it can be sampled, drawn
 * into, read back and scaled. Creation leaves both objects bound, and the steps that follow in
 * create rely on this. Gpu's byte count rises in the constructor and falls by the same amount in
 * the destructor, even when creation fails.
 */
#include "platform/gpu/GpuTexture.h"

#include "platform/gpu/Gpu.h"
#include "platform/gpu/OpenGl.h"

namespace sollerin {
namespace {

// Widened before multiplying, so large sizes don't overflow an int. 1920 by 1080 gives 8294400.
// Reduced copies are not counted.
std::int64_t bytesOf(QSize size)
{
    return std::int64_t(size.width()) * size.height() * 4;
}

} // namespace

GpuTexture::GpuTexture(QSize size)
    : size_(size)
{
    Gpu::shared()->countAllocation(bytesOf(size));
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The unsized format lets the driver keep BGRA as it is, so that reading back is a plain copy.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // The default filter expects reduced copies, and without them the texture would sample as
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
}

GpuTexture::~GpuTexture()
{
    Gpu::shared()->countAllocation(-bytesOf(size_));
    // The count drops at once, while the deletion waits its turn on the GPU's thread.
    Gpu::shared()->post([texture = texture_, framebuffer = framebuffer_] {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    });
}

std::unique_ptr<GpuTexture> GpuTexture::create(QSize size)
{
    std::unique_ptr<GpuTexture> texture(new GpuTexture(size));
    // Checks the framebuffer that the constructor left bound.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return glSucceeded() && complete ? std::move(texture) : nullptr;
}

std::unique_ptr<GpuTexture> GpuTexture::create(const QImage& image)
{
    auto texture = create(image.size());
    if (!texture || !texture->write(image))
        return nullptr;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    // Limits the copies to levels 1 and 2, so 400 by 300 also gets 200 by 150 and 100 by 75. Set
    // first, because generating stops at this level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 2);
    glGenerateMipmap(GL_TEXTURE_2D);
    return glSucceeded() ? std::move(texture) : nullptr;
}

bool GpuTexture::write(const QImage& image)
{
    if (image.size() != size_)
        return false;
    // On a little-endian machine this format lies in memory as blue, green, red and a filler byte,
    // as GL_BGRA expects. Four-byte pixels also leave no padding between rows.
    const auto pixels = image.convertToFormat(QImage::Format_RGB32);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size_.width(), size_.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                    pixels.constBits());
    return glSucceeded();
}

bool GpuTexture::read(void* pixels) const
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    // Rows are flipped neither here nor in write, so the first row stays first.
    glReadPixels(0, 0, size_.width(), size_.height(), GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    return glSucceeded();
}

QImage GpuTexture::image() const
{
    QImage image(size_, QImage::Format_RGB32);
    // The image is null when its memory could not be allocated, and then nothing is read.
    return !image.isNull() && read(image.bits()) ? image : QImage();
}

bool GpuTexture::scaleInto(GpuTexture& target) const
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer_);
    // Stretches the whole picture over the whole target, without keeping its proportions.
    glBlitFramebuffer(0, 0, size_.width(), size_.height(), 0, 0, target.size_.width(), target.size_.height(),
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    return glSucceeded();
}

} // namespace sollerin
