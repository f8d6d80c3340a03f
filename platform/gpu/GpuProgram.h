#pragma once

#include <QByteArray>

#include <array>
#include <initializer_list>
#include <memory>
#include <span>

namespace sollerin {

class GpuTexture;

// A pair of shaders together with the flat mesh that they draw. It is made and used on the GPU's thread, and may be
// released on any.
class GpuProgram {
public:
    using Point = std::array<float, 2>;
    using Vector = std::array<float, 4>;
    using Triangle = std::array<unsigned short, 3>;

    struct Description {
        // GLSL 3.30 without its version line. The mesh's points arrive at location 0.
        QByteArray vertexShader;
        QByteArray fragmentShader;
        std::span<const Point> points;
        std::span<const Triangle> triangles;
    };
    struct Picture {
        const char* sampler;
        const GpuTexture& texture;
    };

    // Null when a shader does not compile or link.
    static std::unique_ptr<GpuProgram> create(const Description& description);
    ~GpuProgram();

    void setVectors(const char* uniform, std::span<const Vector> vectors);
    bool draw(GpuTexture& target, std::initializer_list<Picture> pictures);

private:
    GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;

    unsigned program_ = 0;
    unsigned vertexArray_ = 0;
    std::array<unsigned, 2> buffers_{};
    int indexCount_ = 0;
};

} // namespace sollerin
