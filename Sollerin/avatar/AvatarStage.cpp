/*
 * Carries messages between the application and the studio page. The constructor hands the page its
 * starting state as a script, and `receive` takes the page's events, marks the stage ready and
 * passes accepted events to the owner. `post` is the way out for motion messages and drops them
 * until the stage is ready, so the face and closed eyes are remembered and sent again then. Two
 * counters, `generation_` for playback and `visibilityRevision_` for what is shown, let a late
 * still be recognized as outdated.
 */
#include "Sollerin/avatar/AvatarStage.h"

#include "Sollerin/avatar/RigFiles.h"
#include "Sollerin/avatar/StudioFolder.h"
#include "platform/core/Text.h"

#include <QWidget>

#include <cmath>

namespace sollerin {
namespace {

constexpr auto readyDeadline = 22s;
constexpr double maxCostSeconds = 2;
constexpr std::size_t maxPreviewTimes = 32;

// Base64 keeps quotes and line breaks in names from ending the script's string literal. `atob`
// yields one character per byte, so the bytes go through `TextDecoder` to restore text such as the
// "·" in voice labels.
QString seedScript(const Json& seed)
{
    return "window.stageSeed=JSON.parse(new TextDecoder().decode(Uint8Array.from(atob('" + encodeBase64(toBytes(seed)) +
           "'),c=>c.charCodeAt(0))));";
}

} // namespace

QString AvatarStage::bundle()
{
    return studioFolder();
}

bool AvatarStage::available()
{
    return studioAvailable();
}

AvatarStage::AvatarStage(LocalHost host)
    : AvatarStage(host, {})
{
}

AvatarStage::AvatarStage(LocalHost host, const Options& options)
    : host_(host)
    , editing_(options.editing)
    , previewRate_(power().fps)
    , previewHeight_(height(AvatarQuality::shared().tier()))
{
    // Built in the body because `seed` reads `editing_`, `previewRate_` and `previewHeight_`,
    // which must be set by then.
    page_ = std::make_unique<WebPage>(
        WebPage::Options{.home = RigFiles::home(),
                         .serve = RigFiles(bundle()),
                         .startScript = seedScript(seed(options)),
                         .channel = "avatar",
                         .allowsNavigation = [](const QUrl& url) { return url == RigFiles::home(); }});
    view()->setAccessibleName(editing_ ? "Character studio" : nameOf(host) + " · animated 3D character");

    const auto fail = [this] { receive({{"event", "failure"}}); };
    page_->onMessage = [this](const Json& event) { receive(event); };
    page_->onFailure = fail;
    // A page that stays silent for 22 seconds is reported like one that failed. The first accepted
    // event stops this timer; `renderCost` does not.
    watch_.once(readyDeadline, fail);
}

AvatarStage::~AvatarStage() = default;

QWidget* AvatarStage::view() const
{
    return page_ ? page_->view() : nullptr;
}

Json AvatarStage::seed(const Options& options) const
{
    Json offered = Json::array();
    for (const auto& voice : voices(host_))
        offered.push_back({{"id", voice.identifier}, {"label", voice.name + " · " + voice.language}});
    const auto usual = voiceOf(host_);
    // A test without a look of its own gets none, so the page receives an empty profile and not
    // the saved one.
    const auto look = options.look || options.test ? options.look : profile(host_);
    return {
        {"host", localHostWords.word(host_)},
        {"edit", editing_},
        {"check", options.test},
        {"height", previewHeight_},
        {"voices", offered},
        {"looks", editing_ && !options.test ? collection(host_) : Json::array()},
        {"defaultVoice", usual ? usual->identifier : QString()},
        {"profile", look.value_or(Json::object())},
        {"reduce", power().reduce && !options.test},
        {"rate", previewRate_},
    };
}

void AvatarStage::receive(const Json& event)
{
    const auto name = textAt(event, "event").value_or(QString());
    if (!page_)
        return;
    if (name == "renderCost") {
        recordCost(event);
        return;
    }
    const bool accepted = editing_ ? isOneOf(name, "failure", "save", "editor", "reset", "cancel", "export", "demo")
                                   : isOneOf(name, "ready", "failure");
    if (!accepted)
        return;

    watch_.stop();
    if (name == "failure") {
        // Later messages are dropped again until the page reports ready anew.
        ready_ = fittedPortrait_ = false;
    } else if (isOneOf(name, "ready", "editor") && !std::exchange(ready_, true) && !editing_) {
        // The exchange lets this run once per readiness, so a repeated "ready" does not resend the
        // state.
        fittedPortrait_ = boolAt(event, "fittedPortrait").value_or(false);
        if (eyesClosed_)
            post({{"type", "eyesClosed"}, {"value", true}});
        if (!face_.empty())
            postFace();
    }
    // Must stay last: the handler may destroy the stage, after which no member may be touched.
    notify(onEvent, event);
}

void AvatarStage::recordCost(const Json& event)
{
    const auto seconds = numberAt(event, "seconds");
    const auto missed = boolAt(event, "missed");
    // `missed` is tested for presence, not for its value: a report without it is dropped, while
    // false is fine.
    if (!ready_ || editing_ || !seconds || *seconds < 0 || *seconds >= maxCostSeconds || !missed)
        return;

    // The preview times are optional. If they are absent, too many or not all numbers, the cadence
    // is skipped but the cost below still counts.
    const auto revision = wholeNumberAt(event, "previewRevision");
    const Json* times = listAt(event, "previewTimes");
    if (previewVisible() && revision && times && times->size() <= maxPreviewTimes &&
        std::ranges::all_of(*times, &Json::is_number)) {
        for (const auto& time : *times)
            cadence_.record(time.get<double>(), uptime(), *revision);
    }
    AvatarQuality::shared().sample({.seconds = *seconds, .missed = *missed});
}

void AvatarStage::post(Json message)
{
    if (!ready_ || editing_)
        return;

    const auto type = textAt(message, "type");
    if (type == "power") {
        const int lines = height(AvatarQuality::shared().tier());
        // A new rate or height makes earlier frame times incomparable, so the cadence restarts.
        // The message carries the resulting revision, which the page's cost reports must name in
        // turn.
        if (const auto rate = integerAt(message, "rate"); rate && (*rate != previewRate_ || lines != previewHeight_)) {
            previewRate_ = *rate;
            previewHeight_ = lines;
            cadence_.reset();
        }
        message["height"] = lines;
        message["previewRevision"] = cadence_.revision();
    } else if (type == "pause" && boolAt(message, "value") == !paused_) {
        // Reached only when the value differs from the current state. A repeated "pause" still
        // goes to the page, but leaves the counters and the cadence alone.
        paused_ = !paused_;
        ++visibilityRevision_;
        cadence_.reset();
        message["previewRevision"] = cadence_.revision();
    }
    page_->call("motion", message);
}

void AvatarStage::updateFace(const FacePose& values)
{
    if (!page_ || editing_)
        return;
    face_ = values;
    faceAt_ = uptime();
    postFace();
}

void AvatarStage::postFace()
{
    // The age tells the page how old the pose is on sending: one stored 0.4 s before the stage
    // became ready goes out with 0.4.
    post({{"type", "face"}, {"values", face_}, {"age", std::max(uptime() - faceAt_, 0.0)}});
}

void AvatarStage::setEyesClosed(bool closed)
{
    if (std::exchange(eyesClosed_, closed) == closed || editing_ || !page_)
        return;
    // Raised even before the page is ready, so a still requested with the eyes in the other state
    // is discarded.
    ++visibilityRevision_;
    post({{"type", "eyesClosed"}, {"value", closed}});
}

void AvatarStage::play(const Json& score, double time, std::weak_ptr<const AvatarPlaybackClock> clock)
{
    usesClock_ = !clock.expired();
    playback_ = std::move(clock);
    // The id grows even if `post` drops the message. `sync` repeats it, and `stop` takes a new
    // one.
    post({{"type", "begin"}, {"score", score}, {"id", ++generation_}, {"time", time}});
}

void AvatarStage::sync(double time)
{
    post({{"type", "sync"}, {"time", time}, {"id", generation_}});
}

void AvatarStage::stop()
{
    playback_.reset();
    usesClock_ = false;
    post({{"type", "stop"}, {"id", ++generation_}});
}

void AvatarStage::cameraFrame(std::function<void(std::optional<QString>)> done)
{
    const auto clock = playback_.lock();
    const auto time = clock && clock->isPlaying() ? std::optional(clock->currentTime()) : std::nullopt;
    if (!cameraAvailable() || (time && (!std::isfinite(*time) || *time < 0))) {
        done({});
        return;
    }

    Json request = {{"id", generation_}};
    if (time)
        request["time"] = *time;
    else if (usesClock_)
        request["rest"] = true;
    // Captures both counters now and compares them when the answer arrives. If playback was
    // restarted or stopped, or the view paused, in between, the caller gets none instead of a
    // stale picture.
    auto stillCurrent = lifetime_.guard([this, generation = generation_, revision = visibilityRevision_] {
        return generation == generation_ && revision == visibilityRevision_ && cameraAvailable();
    });
    page_->call("cameraFrame", request, [stillCurrent, done = std::move(done)](std::optional<QString> still) mutable {
        done(stillCurrent() ? std::move(still) : std::nullopt);
    });
}

bool AvatarStage::cameraAvailable() const
{
    if (!ready_ || editing_ || paused_ || !view())
        return false;
    // A view that merely has not been placed or shown yet still gives stills.
    return !(view()->isHidden() && view()->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

bool AvatarStage::previewVisible() const
{
    // Stricter than `cameraAvailable`: stills work for a view not yet shown, but a frame rate is
    // measured only on a visible, unminimized one.
    return cameraAvailable() && view()->isVisible() && !view()->window()->isMinimized();
}

std::optional<double> AvatarStage::measuredFPS() const
{
    return previewVisible() ? cadence_.fps(uptime()) : std::nullopt;
}

void AvatarStage::dispose()
{
    ready_ = fittedPortrait_ = false;
    face_.clear();
    playback_.reset();
    // Makes stills still under way count as outdated.
    ++generation_;
    watch_.stop();
    onEvent = nullptr;
    page_.reset();
}

} // namespace sollerin
