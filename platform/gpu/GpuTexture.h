#pragma once

#include <QImage>

#include <memory>

namespace sollerin {

// An 8-bit BGRA picture on the GPU whose first row is its top. It is made and used on the GPU's thread, and may be
// released on any.
class GpuTexture {
public:
    static std::unique_ptr<GpuTexture> create(QSize size);
    // With reduced copies, so that a shader can draw it small without shimmer.
    static std::unique_ptr<GpuTexture> create(const QImage& image);
    ~GpuTexture();

    QSize size() const { return size_; }

    bool write(const QImage& image);
    // Waits for the drawing. `pixels` has room for four bytes for each pixel.
    bool read(void* pixels) const;
    // Opaque. Null when the GPU failed.
    QImage image() const;
    // Bilinear, clamped at the edges.
    bool scaleInto(GpuTexture& target) const;

private:
    friend class GpuProgram;

    explicit GpuTexture(QSize size);
    GpuTexture(const GpuTexture&) = delete;

    QSize size_;
    unsigned texture_ = 0;
    unsigned framebuffer_ = 0;
};

} // namespace sollerin
