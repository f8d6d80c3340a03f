/*
 * Paces and shows one host's portrait. A timer calls draw(), which takes the pose from
 * cameraPose() and sends it to the renderer; the picture comes back through the main thread to
 * present(), which shows it and records its cost. The pose blends the score being played, the live
 * speech level and the owner's `facePose`. Changes of power, pause or visibility go through
 * restartPacing(), which starts the measurements afresh.
 */
#include "Sollerin/avatar/PortraitStage.h"

#include "Sollerin/avatar/Easing.h"
#include "platform/core/SerialQueue.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace sollerin {
namespace {

constexpr double levelRampSeconds = 0.024;
constexpr double levelLifeSeconds = 0.18;
// At 30 frames a second a frame counts as missed when it starts more than 48 ms after the last.
constexpr double missedAfterIntervals = 1.45;
// A longer gap between two frames is a pause and not a miss.
constexpr double pauseSeconds = 0.5;

} // namespace

// Shows the stage's latest picture. It is not a native window, so that other widgets can lie over it.
class PortraitView : public QWidget {
public:
    std::function<void()> visibilityChanged;

    void setPicture(const QImage& picture)
    {
        // The copy shares its pixels with the renderer's picture, which the renderer does not draw
        // into again until this one is replaced.
        picture_ = picture;
        update();
    }

protected:
    void showEvent(QShowEvent*) override { notify(visibilityChanged); }
    void hideEvent(QHideEvent*) override { notify(visibilityChanged); }

    void paintEvent(QPaintEvent*) override
    {
        if (picture_.isNull())
            return;
        // Fills the widget and crops the overflow evenly: in 640 × 400, a 16:9 picture becomes
        // about 711 × 400 and loses some 36 from either side.
        QRectF area({}, QSizeF(picture_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding));
        area.moveCenter(QRectF(rect()).center());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(area, picture_);
    }

private:
    QImage picture_;
};

// A target of 0 is silent at once, without a ramp down. Any other level drops to 0 when 0.18 s
// pass without a new one.
float PortraitStage::Envelope::sample(double now) const
{
    if (target <= 0 || now < at || now - at >= levelLifeSeconds)
        return 0;
    return std::lerp(start, target, smoothStep((now - at) / levelRampSeconds));
}

// The old envelope is sampled before it is overwritten, so the new ramp starts from the current
// level and does not jump. A non-finite level counts as silence.
void PortraitStage::Envelope::set(float level, double now)
{
    *this = {sample(now), std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0, now};
}

std::expected<std::shared_ptr<PortraitStage>, CameraFailure>
PortraitStage::create(LocalHost host, std::shared_ptr<PortraitRenderer> prepared)
{
    const auto renderer = prepared ? std::move(prepared) : PortraitRenderer::create(host);
    if (!renderer)
        return std::unexpected(renderer.error());
    if ((*renderer)->host() != host)
        return cameraFailure("Prepared portrait mismatch.");
    return std::shared_ptr<PortraitStage>(new PortraitStage(*renderer));
}

PortraitStage::PortraitStage(std::shared_ptr<PortraitRenderer> renderer)
    : renderer_(std::move(renderer))
    , view_(new PortraitView)
{
    view_->resize(640, 360);
    view_->setAccessibleName(nameOf(renderer_->host()) + " · animated 2D portrait");
    // `view_` does not own the widget: a parent may delete it first, and the pointer is then null.
    // Hence the checks before its use.
    view_->visibilityChanged = lifetime_.guard([this] { restartPacing(); });
    power(PowerHint::current());
    renderer_->style = PortraitStyle::read(renderer_->host());
}

PortraitStage::~PortraitStage()
{
    dispose();
}

QWidget* PortraitStage::view() const
{
    return view_;
}

void PortraitStage::power(PowerHint hint)
{
    // Stored before the early return, so that a change of reduced motion alone still takes effect.
    reduce_ = hint.reduce;
    const int tallest = hint.fps >= 30 ? 1080 : hint.fps >= 15 ? 540 : 360;
    const int lines = std::min(height(AvatarQuality::shared().tier()), tallest);
    if (hint.fps == fps_ && lines == height_)
        return;
    fps_ = hint.fps;
    height_ = lines;
    restartPacing();
}

void PortraitStage::play(const Json& score, std::weak_ptr<const AvatarPlaybackClock> clock)
{
    ++generation_;
    // Otherwise cameraPose() would hold the new score at the furthest time the old one had
    // reached.
    lastTime_ = 0;
    timeline_.emplace(score);
    player_ = std::move(clock);
}

void PortraitStage::stop()
{
    ++generation_;
    lastTime_ = 0;
    timeline_.reset();
    player_.reset();
    setLiveLevel(0);
}

void PortraitStage::pause(bool paused)
{
    if (paused == paused_ || !view_)
        return;
    paused_ = paused;
    ++generation_;
    // Showing a widget without a parent would open it as a window of its own.
    if (paused || view_->parentWidget())
        view_->setHidden(paused);
    restartPacing();
}

void PortraitStage::dispose()
{
    stop();
    paused_ = true;
    // Callbacks that hold `this` are guarded by `lifetime_`, so it is revoked while the members
    // they use still exist. A second call, as from the destructor, finds nothing left to delete.
    lifetime_.revoke();
    frames_.stop();
    onFailure = nullptr;
    facePose = nullptr;
    delete view_;
}

float PortraitStage::liveLevel() const
{
    return envelope_.sample(uptime());
}

void PortraitStage::setLiveLevel(float level)
{
    envelope_.set(level, uptime());
}

void PortraitStage::setEyesClosed(bool closed)
{
    if (closed == eyesClosed_)
        return;
    eyesClosed_ = closed;
    ++generation_;
    if (closed)
        setLiveLevel(0);
}

PortraitStage::CameraPose PortraitStage::cameraPose()
{
    PortraitPose pose;
    if (const auto player = player_.lock(); player && player->isPlaying() && timeline_) {
        if (const double time = player->currentTime(); std::isfinite(time) && time >= 0) {
            // Time never runs backwards within a score: after 1.20, a clock reading of 1.18 still
            // gives the pose at 1.20. Screen and camera share this value.
            lastTime_ = std::max(lastTime_, time);
            pose = timeline_->pose(lastTime_, reduce_);
        }
        pose.speechActive = true;
    }
    if (const float level = liveLevel(); !eyesClosed_ && level > 0) {
        // The live level replaces these three mouth values and leaves the rest of the score's
        // pose. A level of 1 would open to 0.85 and is held at 0.82.
        pose.open = std::min(level * 0.85f, 0.82f);
        pose.round = level * 0.25f;
        pose.teeth = level * 0.5f;
        pose.speechActive = true;
    }
    pose.eyesClosed = eyesClosed_;
    if (!eyesClosed_ && !reduce_ && facePose)
        pose.expression = facePose();
    return {pose, reduce_};
}

std::optional<double> PortraitStage::measuredFPS() const
{
    return visible() ? cadence_.fps(uptime()) : std::nullopt;
}

bool PortraitStage::visible() const
{
    // Qt counts a minimised window's widgets as visible, so the window is asked as well.
    return !paused_ && view_ && view_->isVisible() && !view_->window()->isMinimized();
}

void PortraitStage::restartPacing()
{
    lastDraw_.reset();
    cadence_.reset();
    if (!paused_ && view_ && view_->isVisible() && fps_ > 0)
        frames_.repeat(Seconds(1.0 / fps_), [this] { draw(); });
    else
        frames_.stop();
}

void PortraitStage::draw()
{
    // One frame is under way at a time. Ticks that find it unfinished are dropped, so a slow GPU
    // lowers the rate and builds no queue.
    if (drawing_ || !visible())
        return;
    const double now = uptime();
    // The first frame after a restart has no predecessor and gets an elapsed time of 0, so it
    // cannot count as missed.
    const double elapsed = now - std::exchange(lastDraw_, now).value_or(now);
    const bool missed = elapsed < pauseSeconds && elapsed * fps_ > missedAfterIntervals;

    drawing_ = true;
    const auto [pose, reduce] = cameraPose();
    const auto show =
        lifetime_.guard([this, now, missed, revision = cadence_.revision()](const QImage& picture, double finished) {
            present(picture, revision, {.seconds = finished - now, .missed = missed});
        });
    // The callback runs on the GPU's thread and takes the finish time there, which keeps the wait
    // for the main thread out of the cost. The stage itself is touched only after postToMain.
    renderer_->encode({now, pose, reduce, height_}, [show](QImage picture) {
        postToMain(
            [show = show, picture = std::move(picture), finished = uptime()]() mutable { show(picture, finished); });
    });
}

void PortraitStage::present(const QImage& picture, std::int64_t revision, const AvatarBudget::Frame& cost)
{
    // Cleared before the early returns; otherwise a failed or hidden frame would block every later
    // draw. After a failure the timer keeps running, so `onFailure` can be notified again.
    drawing_ = false;
    if (picture.isNull()) {
        notify(onFailure);
        return;
    }
    if (!visible())
        return;
    view_->setPicture(picture);
    // A frame from before a change of pace says nothing about the new one.
    if (revision == cadence_.revision()) {
        cadence_.record(uptime(), uptime(), revision);
        AvatarQuality::shared().sample(cost);
    }
}

} // namespace sollerin
