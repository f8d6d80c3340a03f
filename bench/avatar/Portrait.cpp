/*
 * Measures the 2D portrait in two ways: single frames made back to back, then the live stage at
 * its own pace. The single frames are reported beside a bare warp of two textures, which shows how
 * much of the time any such picture would cost. The stage has no frame counter here;
 * measureStage() hooks its facePose callback and takes each call as one frame.
 */
#include "Sollerin/avatar/PortraitStage.h"
#include "bench/support/Bench.h"
#include "platform/gpu/Gpu.h"
#include "platform/gpu/GpuProgram.h"
#include "platform/gpu/GpuTexture.h"

#include <QApplication>
#include <QWidget>

using namespace sollerin;

namespace {

// Used for the portrait and for the bare warp, so that both medians rest on equally many frames.
constexpr int frames = 300;

// The least that any portrait has to do: warp two textures and read the picture back.
double bareWarpMilliseconds()
{
    // One triangle that reaches past the edges covers the whole picture: its long side runs
    // through the corner (1, 1).
    const GpuProgram::Point points[] = {{-1, -1}, {3, -1}, {-1, 3}};
    const GpuProgram::Triangle triangles[] = {{0, 1, 2}};
    std::vector<double> times;
    // The work fills locals by reference, so the code counts on run() returning only when it is
    // done.
    Gpu::shared()->run([&] {
        const auto program = GpuProgram::create(
            {"layout(location = 0) in vec2 p; out vec2 at; void main() { at = p * 0.5 + 0.5; gl_Position = vec4(p, 0, 1); }",
             "uniform sampler2D a, b; in vec2 at; out vec4 pixel; void main() { vec2 q = at + 0.01 * sin(at.yx * 9.0); pixel = mix(texture(a, q), texture(b, q), at.x); }",
             points, triangles});
        const auto first = GpuTexture::create(QSize(1672, 941));
        const auto second = GpuTexture::create(QSize(1672, 941));
        const auto target = GpuTexture::create(QSize(1280, 720));
        times = bench::timeEach(frames, [&] {
            program->draw(*target, {{"a", *first}, {"b", *second}});
            // Reading the picture back makes the timing include the drawing itself; without it,
            // mostly the handing over of commands would be timed.
            target->image();
        });
    });
    return bench::percentile(times, 0.5);
}

void runFor(Seconds duration)
{
    QEventLoop loop;
    Timer timer;
    timer.once(duration, [&] { loop.quit(); });
    loop.exec();
}

void measureStage(PortraitStage& stage, Seconds duration)
{
    std::vector<double> starts;
    stage.facePose = [&] {
        starts.push_back(uptime());
        return FacePose();
    };
    stage.view()->show();
    runFor(1s);
    // The first second covers showing the window and warming up, so its frames are thrown away.
    starts.clear();
    runFor(duration);

    int late = 0;
    // An interval is late above 1.45 frames at 30 fps, about 48 ms. A gap of 50 ms gives 1.5 and
    // counts; one of 40 ms gives 1.2 and does not.
    for (std::size_t index = 1; index < starts.size(); ++index)
        late += (starts[index] - starts[index - 1]) * 30 > 1.45;
    bench::report({"Portrait stage at 720p", starts.size() / duration.count(), "fps", "30"});
    bench::report({"Portrait stage, late frames", 100.0 * late / starts.size(), "%", "under 2"});

    // A hidden stage should not draw at all, so any call during this second shows up as wasted
    // work.
    stage.view()->hide();
    starts.clear();
    runFor(1s);
    bench::report({"Portrait stage, frames while hidden", double(starts.size()), "frames", "0"});
}

} // namespace

int main(int argc, char** argv)
{
    const QApplication application(argc, argv);
    bench::adoptBuildBundle();
    const auto stage = PortraitStage::create(LocalHost::divu).value();

    double seconds = 0;
    const auto times = bench::timeEach(frames, [&] {
        // The portrait's own time moves on by a thirtieth of a second per call, however long the
        // call took, so every run draws the same moments.
        stage->renderer().frame({seconds += 1.0 / 30, {.open = 0.6, .teeth = 0.7}}).value();
    });
    bench::report({"Portrait frame, 720p with read-back", bench::percentile(times, 0.5), "ms", "at most 8",
                   bareWarpMilliseconds()});
    measureStage(*stage, 10s);
}
