/*
 * Builds a grid of triangles, sorts its cells into three regions and compiles one program per
 * region from the same shader source. shared() does this once, with compile() on the GPU's thread;
 * draw() then hands the same pose and textures to the programs in turn.
 */
#include "Sollerin/avatar/PortraitPipeline.h"

#include "platform/core/Bundle.h"
#include "platform/core/PrivateFiles.h"
#include "platform/gpu/Gpu.h"

#include <QRectF>

#include <map>

namespace sollerin {
namespace {

constexpr qsizetype maxSourceBytes = 1 << 20;

// The mesh's lines, in the artwork's units. They lie close where the picture bends most, because a software driver
// pays for every triangle.
constexpr float columnsFromMiddle[] = {22,  44,  70,  100, 132, 165, 198, 240, 290,
                                       350, 410, 470, 530, 590, 640, 836, 1168};
constexpr float rows[] = {-64, 0,   60,  120, 175, 230, 280, 325, 360, 390, 420, 450,  480,
                          515, 560, 590, 620, 650, 680, 710, 740, 790, 860, 941, 1090, 1250};
// The edges, x ±198 and y 230 to 740, lie on mesh lines, as do those of `closeFrame`, x ±836 and y
// 0 to 941. So a cell falls wholly in one region; if a line moves, its rectangle must follow.
constexpr QRectF face(-198, 230, 396, 510);
constexpr QRectF closeFrame(-836, 0, 1672, 941);

struct Mesh {
    std::vector<GpuProgram::Point> points;
    // By the name under which the shader knows the region.
    std::map<QByteArray, std::vector<GpuProgram::Triangle>> regions;
};

Mesh makeMesh()
{
    std::vector<float> columns = {0};
    for (const float column : columnsFromMiddle)
        columns.insert(columns.end(), {-column, column});
    std::ranges::sort(columns);

    Mesh mesh;
    for (std::size_t row = 0; row < std::size(rows); ++row) {
        for (std::size_t column = 0; column < columns.size(); ++column) {
            // 35 columns by 26 rows make 910 points, well within a 16-bit index.
            const unsigned short corner = mesh.points.size();
            mesh.points.push_back({columns[column], rows[row]});
            if (row == 0 || column == 0)
                continue;

            // Splits the cell that ends at this point along its diagonal. The first cell has
            // corner 36, left 35, above 1 and opposite 0, which gives the triangles 0-1-36 and
            // 0-36-35.
            const unsigned short left = corner - 1;
            const unsigned short above = corner - columns.size();
            const unsigned short opposite = above - 1;
            const QPointF middle((columns[column - 1] + columns[column]) / 2, (rows[row - 1] + rows[row]) / 2);
            auto& region = mesh.regions[face.contains(middle)         ? "FACE"
                                        : closeFrame.contains(middle) ? "CLOSE"
                                                                      : "WIDE"];
            region.insert(region.end(), {{opposite, above, corner}, {opposite, corner, left}});
        }
    }
    return mesh;
}

} // namespace

PortraitPipeline* PortraitPipeline::shared()
{
    // Failure is stored as null and not tried again. On success the pipeline is released from its
    // owner, so it lives until the process ends.
    static PortraitPipeline* const pipeline = [] {
        auto made = std::make_unique<PortraitPipeline>();
        const auto source = readFile(Bundle::main().resource("Portrait.glsl"), maxSourceBytes);
        bool compiled = false;
        if (source && Gpu::shared())
            Gpu::shared()->run([&] { compiled = made->compile(*source); });
        return compiled ? made.release() : nullptr;
    }();
    return pipeline;
}

bool PortraitPipeline::compile(const QByteArray& source)
{
    const auto mesh = makeMesh();
    for (const auto& [region, triangles] : mesh.regions) {
        programs_.push_back(GpuProgram::create(
            {"#define VERTEX\n" + source, "#define " + region + "\n" + source, mesh.points, triangles}));
        if (!programs_.back())
            return false;
    }
    return true;
}

bool PortraitPipeline::draw(GpuTexture& target, const Artwork& artwork, const PortraitPose::Uniforms& uniforms)
{
    // Stops at the first program that fails, so after false the target may hold some regions and
    // lack others.
    return std::ranges::all_of(programs_, [&](const auto& program) {
        program->setVectors("pose", uniforms);
        return program->draw(target, {{"eyes", artwork.eyes}, {"closed", artwork.closed}, {"wide", artwork.wide}});
    });
}

} // namespace sollerin
