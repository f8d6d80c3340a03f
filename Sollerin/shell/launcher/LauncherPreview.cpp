/*
 * Keeps the launcher's picture moving one frame at a time. render() sends the drawing to the
 * graphics_ queue, present() shows the result, and then next_ is armed for the next frame, so
 * frames never pile up. stop() breaks this loop at both points, the waiting timer and the frame in
 * flight, and start() calls it first so that two loops cannot run together.
 */
#include "Sollerin/shell/launcher/LauncherPreview.h"

#include "Sollerin/avatar/LocalPreview.h"
#include "platform/ui/Kit.h"

#include <QWindow>
#include <map>

namespace sollerin {
namespace {

constexpr auto hiddenPoll = 500ms;
constexpr auto stillPoll = 2s;

bool isOnScreen(const QWidget& widget)
{
    // There is no native window handle until the window has been created, and that counts as not
    // on screen.
    const QWindow* window = widget.window()->windowHandle();
    return window && window->isExposed() && !widget.window()->isMinimized();
}

QString engineLine(bool cpu)
{
    return QString("Local preview  ·  ") + (cpu ? "CPU" : "Metal GPU");
}

} // namespace

LauncherPreview::LauncherPreview(const Controls& controls, Gpu* device)
    : controls_(controls)
    , device_(device)
{
    controls_.toggle->action = [this] { togglePreview(); };
}

LauncherPreview::~LauncherPreview() = default;

void LauncherPreview::start()
{
    stop();
    // If it was paused without a picture, one frame is still drawn. present() then returns before
    // arming the timer, because paused_ is still set.
    if (!paused_ || controls_.picture->image().isNull())
        render();
}

void LauncherPreview::stop()
{
    // The timer covers a frame not yet requested. Revoking covers one being drawn, whose result
    // must not be shown or start the timer again.
    generation_.revoke();
    next_.stop();
}

bool LauncherPreview::showStill()
{
    const Frame frame = graphics_.sync([this] { return renderAt(0); });
    controls_.picture->setImage(frame.image);
    controls_.engine->setText(engineLine(frame.cpu));
    return !frame.image.isNull();
}

bool LauncherPreview::namesItsEngine()
{
    // Spelled out here rather than taken from engineLine, so that a fault there cannot pass its own check.
    static const std::map<QString, QString> lines = {{"cpu", "Local preview  ·  CPU"},
                                                     {"metal", "Local preview  ·  Metal GPU"}};
    // renderer_ belongs to the queue, so it is read there. Before the first frame there is none,
    // and the answer is false.
    const QString engine = graphics_.sync([this] { return renderer_ ? renderer_->engine() : QString(); });
    const auto line = lines.find(engine);
    // A preview that draws no more than one frame, for reduced motion or low power, says so after its engine.
    const QString shown = controls_.engine->text();
    return line != lines.end() && (shown == line->second || shown == line->second + "  ·  Still image");
}

void LauncherPreview::render()
{
    // The first picture is drawn even off screen, so that the window has one when it appears.
    if (!stageImage_ && !controls_.picture->image().isNull() && !isOnScreen(*controls_.picture))
        return next_.once(hiddenPoll, [this] { render(); });
    graphics_.async([this, now = uptime()] { return renderAt(now); },
                    generation_.guard([this](const Frame& frame) { present(frame); }));
}

LauncherPreview::Frame LauncherPreview::renderAt(double seconds)
{
    if (!renderer_)
        renderer_ = std::make_unique<LocalPreview>(device_);
    // Braced initialisers are evaluated in order, so the engine is read after the frame has been
    // drawn.
    return {renderer_->frame(seconds).value_or(QImage()), renderer_->engine() == "cpu"};
}

void LauncherPreview::present(const Frame& frame)
{
    controls_.picture->setImage(frame.image);
    if (frame.image.isNull()) {
        // Failure is treated as a pause, so the next press of the button clears it and renders
        // again.
        paused_ = true;
        controls_.engine->setText("Local preview unavailable");
        controls_.toggle->setTitle("Retry preview");
        return;
    }

    if (stageImage_)
        stageImage_->setImage(frame.image);
    // No interval means one still picture: there is nothing to pause, and waitForAnimation() takes
    // over from the frame timer.
    const auto interval = LocalPreview::interval(frame.cpu, SystemConditions::current());
    controls_.engine->setText(engineLine(frame.cpu) + (interval ? "" : "  ·  Still image"));
    controls_.toggle->setEnabled(interval.has_value());
    if (paused_)
        return;
    if (interval)
        next_.once(Seconds(*interval), [this] { render(); });
    else
        waitForAnimation();
}

void LauncherPreview::waitForAnimation()
{
    next_.once(stillPoll, [this] {
        const SystemConditions conditions = SystemConditions::current();
        if (conditions.reduceMotion || conditions.thermalState == ThermalState::critical)
            waitForAnimation();
        else
            render();
    });
}

void LauncherPreview::togglePreview()
{
    paused_ = !paused_;
    stop();
    controls_.toggle->setTitle(paused_ ? "Resume preview" : "Pause preview");
    if (!paused_)
        render();
}

} // namespace sollerin
