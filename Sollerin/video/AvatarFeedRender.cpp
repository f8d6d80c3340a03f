/*
 * Runs one render at a time, from a request on the main thread through the render queue and back.
 * `beginRender` marks the feed busy and takes a snapshot of the overlays, which travels in a
 * shared `Render` with the callback and the measurement. The 2D path draws on the queue, while the
 * page path first asks the rig for an image and then decodes it there. Both recheck their source
 * on return and end in `finish`, which frees the feed and answers the caller.
 */
#include "Sollerin/video/AvatarFeed.h"

#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/PortraitStage.h"

#include <QPainter>
#include <QWidget>

namespace sollerin {
namespace {

// Counts characters of Base64 text, before decoding.
constexpr qsizetype maxPageFrameBytes = 2'499'999;

bool isShown(const std::shared_ptr<PortraitStage>& stage)
{
    return stage && stage->view() && !stage->view()->isHidden();
}

} // namespace

// One frame on its way, with the overlays as they were when it was asked for.
struct AvatarFeed::Render {
    Overlays overlays;
    std::uint64_t revision;
    Completion done;
    BadgeMeasurement measurement;
};

void AvatarFeed::render(const std::shared_ptr<PortraitStage>& stage, const std::shared_ptr<AvatarStage>& rig,
                        Completion done)
{
    render(stage, rig, AvatarQuality::shared().tier(), std::move(done));
}

void AvatarFeed::render(const std::shared_ptr<PortraitStage>& stage, const std::shared_ptr<AvatarStage>& rig,
                        AvatarBudget::Tier tier, Completion done)
{
    // A refused request is answered at once, inside this call, and leaves the render under way
    // alone.
    if (!outstanding_ && isShown(stage))
        renderPortrait(stage, tier, std::move(done));
    else if (!outstanding_ && rig && rig->cameraAvailable())
        renderPage(rig, std::move(done));
    else
        done(std::nullopt);
}

std::shared_ptr<AvatarFeed::Render> AvatarFeed::beginRender(const std::shared_ptr<void>& source, std::int64_t turn,
                                                            Completion done)
{
    outstanding_ = true;
    // A new source, or a new turn of the same one, advances the generation before the snapshot, so
    // this render carries the new number and the old badge placement lapses.
    if (source_.lock() != source || turn_ != turn) {
        source_ = source;
        turn_ = turn;
        ++generation_;
    }
    auto render = std::make_shared<Render>(overlays_, generation_, std::move(done));
    // The phase is fixed here, on the main thread, so the queue need not read the feed's settings.
    render->overlays.spinner = badgeSpinner();
    return render;
}

void AvatarFeed::renderPortrait(const std::shared_ptr<PortraitStage>& stage, AvatarBudget::Tier tier, Completion done)
{
    // This must come first: it sets the `turn_` that `deliver` captures below.
    const auto render = beginRender(stage, stage->generation(), std::move(done));
    const auto [pose, reduce] = stage->cameraPose();
    const PortraitRenderer::Frame frame{uptime(), pose, reduce, height(tier)};

    const auto deliver = lifetime_.guard(
        [this, render, weakStage = std::weak_ptr(stage), turn = turn_](std::optional<AvatarFrame> bytes) {
            // The weak pointer keeps a pending render from holding the stage alive. A stage that
            // was hidden or moved on meanwhile gets its frame dropped.
            const auto stage = weakStage.lock();
            finish(*render, isShown(stage) && stage->generation() == turn ? std::move(bytes) : std::nullopt);
        });
    const auto report = [deliver](std::optional<AvatarFrame> bytes) {
        // `finish` changes main-thread state, so the result is posted there.
        postToMain(std::bind_front(deliver, std::move(bytes)));
    };
    const auto overlay = [render](QImage& picture) {
        QPainter painter(&picture);
        if (painter.isActive())
            render->measurement.placement =
                drawOverlays(painter, render->overlays, QByteArrayView(picture.constBits(), picture.sizeInBytes()));
        return painter.isActive();
    };

    renderQueue_.async(
        [this, host = stage->renderer().host(), style = stage->renderer().style, frame, overlay, report] {
            // The renderer is reused while the host stays the same. A failed creation leaves null,
            // so the next render tries again.
            if (!portrait_ || portrait_->host() != host)
                portrait_ = PortraitRenderer::create(host).value_or(nullptr);
            if (!portrait_)
                return report(std::nullopt);
            // Set for every frame, because a reused renderer still has the style of the last one.
            portrait_->style = style;
            portrait_->exportFrame(frame, overlay, report);
        });
}

void AvatarFeed::renderPage(const std::shared_ptr<AvatarStage>& rig, Completion done)
{
    const auto render = beginRender(rig, rig->generation(), std::move(done));
    const std::weak_ptr weakRig = rig;

    const auto deliver = lifetime_.guard(
        [this, render, weakRig, turn = turn_, revision = rig->cameraRevision()](std::optional<AvatarFrame> bytes) {
            const auto rig = weakRig.lock();
            const bool isCurrent =
                rig && rig->cameraAvailable() && rig->cameraRevision() == revision && rig->generation() == turn;
            finish(*render, isCurrent ? std::move(bytes) : std::nullopt);
        });
    rig->cameraFrame(lifetime_.guard([this, render, weakRig, deliver](std::optional<QString> image) {
        const auto rig = weakRig.lock();
        // This way out also goes through `finish`; otherwise `outstanding_` would stay set and
        // block later renders.
        if (!rig || !rig->ready() || !image || image->size() > maxPageFrameBytes)
            return finish(*render, std::nullopt);
        renderQueue_.async([render, image] { return decode(*image, render->overlays, &render->measurement); }, deliver);
    }));
}

void AvatarFeed::finish(const Render& render, std::optional<AvatarFrame> frame)
{
    // Cleared before `done` runs, so the callback may ask for the next frame straight away.
    outstanding_ = false;
    // If the render began at generation 7 and a setter has made it 8, the frame shows old overlays
    // and is dropped.
    if (generation_ != render.revision || !frame)
        return render.done(std::nullopt);
    // A delivered frame without a badge must also clear the placement of the one before.
    lastPlacement_.reset();
    if (const auto& placement = render.measurement.placement)
        lastPlacement_ = LastPlacement{*placement, generation_, uptime()};
    render.done(std::move(frame));
}

} // namespace sollerin
