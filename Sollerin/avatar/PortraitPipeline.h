#pragma once

#include "Sollerin/avatar/PortraitPose.h"
#include "platform/gpu/GpuProgram.h"

#include <vector>

namespace sollerin {

// The portrait's shader, compiled once for each region of the mesh that it bends.
class PortraitPipeline {
public:
    struct Artwork {
        const GpuTexture& eyes;
        const GpuTexture& closed;
        const GpuTexture& wide;
    };

    // Null without a GPU or a shader that compiles, and then for good. Not on the GPU's thread.
    static PortraitPipeline* shared();

    // On the GPU's thread. Writes every pixel of the target.
    bool draw(GpuTexture& target, const Artwork& artwork, const PortraitPose::Uniforms& uniforms);

private:
    bool compile(const QByteArray& source);

    std::vector<std::unique_ptr<GpuProgram>> programs_;
};

} // namespace sollerin
