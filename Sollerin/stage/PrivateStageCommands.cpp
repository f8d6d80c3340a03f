/*
 * Answers the commands that drive the private stage. control() checks the verb, permission, stage
 * id and revision, then runs one handler; a handler that succeeds returns no refusal, and commit()
 * then raises the revision. A picture reaches others in two steps: prepare() freezes the current
 * frame under a fresh id, and present() shows that frozen picture in the window or on the webcam.
 * Permission is asked again through verified() after slow work, since the answer may have changed
 * meanwhile.
 */
#include "Sollerin/stage/PrivateStage.h"

#include "Sollerin/stage/ShortId.h"
#include "Sollerin/video/AvatarFeed.h"
#include "platform/core/Lifetime.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Text.h"

#include <QBuffer>

namespace sollerin {
namespace {

constexpr std::size_t maxSlides = 8;
constexpr int maxTimerSeconds = 7200;
// With its Base64 a reply then stays inside the control socket's limit.
constexpr qsizetype maxSnapshotBytes = 44'000;

// Tries smaller and smaller sizes at one quality until the file fits: 1280 × 720, 960 × 540, 800 ×
// 450, then 640 × 360. Gives nothing if saving fails or even the smallest is too big.
std::optional<QString> jpeg(const QImage& image)
{
    if (image.isNull())
        return {};
    for (const int width : {1280, 960, 800, 640}) {
        QBuffer buffer;
        if (!image.scaled(width, width * 9 / 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .save(&buffer, "JPEG", 72))
            return {};
        if (buffer.size() <= maxSnapshotBytes)
            return encodeBase64(buffer.data());
    }
    return {};
}

// The command's one parameter.
std::optional<QString> onlyText(const Json& params, const char* key)
{
    return params.size() == 1 ? textAt(params, key) : std::nullopt;
}

// An absent key gives the fallback, but a present key without a whole number gives nothing, so
// callers can tell bad input from none.
std::optional<std::int64_t> wholeNumberOr(const Json& params, const char* key, std::int64_t fallback)
{
    return hasKey(params, key) ? wholeNumberAt(params, key) : fallback;
}

} // namespace

// A verb added here needs its own branch in control() or an entry in `changes`; looking up a
// missing entry gives a null method pointer.
const QStringList PrivateStage::verbs = {
    "stage_open",  "stage_status",  "stage_apply", "screen_snapshot", "screen_click",  "screen_type", "stage_clipboard",
    "stage_timer", "stage_browser", "stage_slide", "stage_prepare",   "stage_present", "stage_blank", "stage_close"};

Reply PrivateStage::control(const QString& verb, const Json& params)
{
    static const QHash<QString, Outcome (PrivateStage::*)(const Json&)> changes = {
        {"stage_apply", &PrivateStage::apply},
        {"stage_slide", &PrivateStage::moveSlide},
        {"screen_click", &PrivateStage::click},
        {"screen_type", &PrivateStage::typeText},
        {"stage_clipboard", &PrivateStage::useClipboard},
        {"stage_timer", &PrivateStage::useTimer},
        {"stage_browser", &PrivateStage::browse},
        {"stage_present", &PrivateStage::present},
    };

    if (!isMainThread() || !verbs.contains(verb) || (verb == "stage_status" && !params.empty()))
        return refuse(Refusal::invalid);
    // Status needs no permission, id or revision. verified() is called for its effect alone: it
    // closes a stage whose permission has ended before the receipt is written.
    if (verb == "stage_status") {
        if (open())
            verified();
        return receipt();
    }
    if (!verified())
        return refuse(Refusal::denied);
    if (verb == "stage_open")
        return openStage(params);
    // A missing id or revision is an empty optional, which equals no value, so it counts as stale
    // too. Once a command has moved the revision from 4 to 5, another sent with 4 is refused.
    if (!open() || textAt(params, "stageId") != desk_.stageId || wholeNumberAt(params, "revision") != desk_.revision)
        return refuse(Refusal::stale);

    // The handlers check for exact parameter sets, so the two keys common to all stage commands
    // must go first.
    Json rest = params;
    rest.erase("stageId");
    rest.erase("revision");
    // These two stand ahead of the pause check, so a paused stage can still be closed or blanked.
    if (isOneOf(verb, "stage_close", "stage_blank")) {
        if (!rest.empty())
            return refuse(Refusal::invalid);
        verb == "stage_close" ? revoke() : blank();
        return receipt();
    }
    if (paused())
        return refuse(Refusal::denied);
    if (verb == "screen_snapshot")
        return snapshot(rest);
    if (verb == "stage_prepare")
        return prepare(rest);
    // A refusal skips commit() and the new revision with it, so a handler has to validate before
    // it writes to the desk.
    const auto refusal = (this->*changes[verb])(rest);
    return refusal ? refuse(*refusal) : commit();
}

// Only prepare() passes a picture; for other changes the empty default drops the one prepared
// before. Preparing at revision 5 leaves revision 6, which stage_present then has to send.
Reply PrivateStage::commit(std::optional<Freeze> freeze)
{
    ++desk_.revision;
    frozen_ = std::move(freeze);
    dirty_ = true;
    notify(changed);
    return receipt();
}

Reply PrivateStage::openStage(const Json& params)
{
    if (open() || paused())
        return refuse(Refusal::busy);
    const auto height = wholeNumberOr(params, "height", 720);
    if (!(params.empty() || hasOnlyKeys(params, {"height"})) || !isOneOf(height, 720, 1080))
        return refuse(Refusal::invalid);

    const Slide opening{"overview", "Ready to prepare", {"No audience output"}};
    const auto frame = PrivateScreenRenderer::render(opening, *height);
    if (frame.isNull())
        return refuse(Refusal::unavailable);
    // A whole new Desk resets whatever is not named here, such as notes, timer and browser. The
    // revision starts at 0 and commit() makes it 1.
    desk_ = {.stageId = newShortId(), .height = int(*height), .deck = {opening}, .frame = frame};
    watcher_.repeat(1s, [this] { tick(); });
    return commit();
}

// Does not commit, so the revision and the prepared picture stay valid. Permission is checked once
// more at the end because drawing and encoding take time.
Reply PrivateStage::snapshot(const Json& params)
{
    const auto view = onlyText(params, "view");
    if (!isOneOf(view, "tree", "stage", "workspace", "browser"))
        return refuse(Refusal::invalid);

    auto reply = receipt();
    if (view == "tree")
        reply["tree"] = tree();
    else if (const auto image = jpeg(view == "stage"       ? desk_.frame
                                     : view == "workspace" ? showFrame()
                                                           : desk_.webImage))
        reply["image"] = *image;
    else
        return refuse(Refusal::unavailable);
    return verified() ? reply : refuse(Refusal::denied);
}

Reply PrivateStage::prepare(const Json& params)
{
    const auto target = projectionWords.parse(onlyText(params, "target"));
    if (target != Projection::window && (target != Projection::camera || !cameraAvailable()))
        return refuse(Refusal::invalid);
    return commit(Freeze{newShortId(), *target, desk_.frame});
}

// Only `selected` may be left out, which means item 0. Limits on the texts are left to render(),
// whose null image becomes a refusal before the deck is touched.
PrivateStage::Outcome PrivateStage::apply(const Json& params)
{
    const auto section = textAt(params, "section");
    const auto title = textAt(params, "title");
    const auto items = textListAt(params, "items");
    const auto selected = wholeNumberOr(params, "selected", 0);
    if (!hasOnlyKeys(params, {"section", "title", "items", "selected"}) || !section || !title || !items || !selected)
        return Refusal::invalid;
    const Slide slide{*section, *title, *items, *selected};
    const auto frame = PrivateScreenRenderer::render(slide, desk_.height);
    if (frame.isNull())
        return Refusal::invalid;

    // The oldest slide makes room. With eight slides the first goes, the index becomes 7 and the
    // new slide lands there, even if an earlier one was showing.
    if (desk_.deck.size() == maxSlides)
        desk_.deck.erase(desk_.deck.begin());
    desk_.index = desk_.deck.size();
    desk_.deck.push_back(slide);
    desk_.frame = frame;
    return {};
}

PrivateStage::Outcome PrivateStage::moveSlide(const Json& params)
{
    const auto action = onlyText(params, "action");
    // Anything but "next" counts as a step back until the check below refuses unknown actions. The
    // ends do not wrap: "next" from index 2 of 3 slides gives 3 and is refused.
    const auto index = desk_.index + (action == "next" ? 1 : -1);
    if (!isOneOf(action, "previous", "next") || index < 0 || index >= std::ssize(desk_.deck))
        return Refusal::invalid;
    const auto frame = PrivateScreenRenderer::render(desk_.deck[index], desk_.height);
    if (frame.isNull())
        return Refusal::invalid;
    desk_.index = index;
    desk_.frame = frame;
    return {};
}

// Coordinates stay on a 1280 × 720 layout even when the stage is 1080 high. A missing one becomes
// -1 and fails the range test; a point outside the panels leaves cursor and focus alone.
PrivateStage::Outcome PrivateStage::click(const Json& params)
{
    const auto x = wholeNumberAt(params, "x").value_or(-1);
    const auto y = wholeNumberAt(params, "y").value_or(-1);
    if (params.size() != 2 || x < 0 || x >= 1280 || y < 0 || y >= 720)
        return Refusal::invalid;
    for (const auto& panel : PrivateScreenRenderer::panels) {
        if (panel.frame.contains(x, y)) {
            desk_.cursor = QPoint(x, y);
            desk_.focus = panel.name;
            return {};
        }
    }
    return Refusal::invalid;
}

PrivateStage::Outcome PrivateStage::typeText(const Json& params)
{
    const auto text = textAt(params, "text");
    const auto replace = hasKey(params, "replace") ? boolAt(params, "replace") : false;
    // `!replace` asks whether the optional is empty, not whether it holds false. type() stands
    // last so that it runs only on valid parameters.
    if (!hasOnlyKeys(params, {"text", "replace"}) || !text || !replace || !type(*text, *replace))
        return Refusal::invalid;
    return {};
}

PrivateStage::Outcome PrivateStage::useTimer(const Json& params)
{
    if (const auto action = onlyText(params, "action"); isOneOf(action, "pause", "reset")) {
        holdTimer(action == "pause" ? remaining() : 0);
        return {};
    }
    // "start" without seconds goes on from remaining(): 200 seconds left run for 200 more. With
    // none left, or a value that is no whole number, this is 0 and refused.
    const auto seconds = wholeNumberOr(params, "seconds", remaining()).value_or(0);
    if (textAt(params, "action") != "start" || !hasOnlyKeys(params, {"action", "seconds"}) || seconds < 1 ||
        seconds > maxTimerSeconds)
        return Refusal::invalid;
    desk_.heldSeconds = 0;
    // Stores an end point, not a count: 300 seconds started at uptime 1000 give 1300.
    desk_.countdown = uptime() + seconds;
    return {};
}

PrivateStage::Outcome PrivateStage::browse(const Json& params)
{
    // A pause, a close and a newer page each cancel the load, so whatever arrives here is the page that is awaited.
    const auto arrived = [this](const QImage& page) {
        if (!verified())
            return;
        desk_.webImage = page;
        desk_.browser = page.isNull() ? Browser::failed : Browser::ready;
        // No commit here, so an arriving page does not make the caller's revision or the prepared
        // picture stale.
        dirty_ = true;
    };
    const auto address = onlyText(params, "url");
    if (!address || !reader_.loadPrivatePage(*address, arrived))
        return Refusal::invalid;
    // Without this a browser snapshot would return the previous page while the new one loads.
    desk_.webImage = {};
    desk_.browser = Browser::loading;
    return {};
}

PrivateStage::Outcome PrivateStage::present(const Json& params)
{
    if (!frozen_ || onlyText(params, "previewID") != frozen_->id)
        return Refusal::stale;
    // Taken out before anything can fail, so an id works once and a refused picture must be
    // prepared again. The local copy also outlasts a stage that verified() closes.
    const auto freeze = *std::exchange(frozen_, std::nullopt);
    if (!verified())
        return Refusal::denied;

    const auto refusal =
        freeze.target == Projection::window ? presentInWindow(freeze.image) : presentOnCamera(freeze.image);
    // Busy leaves the surfaces as they were, but unavailable can come after one of them was
    // already changed, so all are cleared.
    if (refusal == Refusal::unavailable)
        blank();
    if (!refusal) {
        projection_ = freeze.target;
        ++generation_;
    }
    return refusal;
}

PrivateStage::Outcome PrivateStage::presentInWindow(const QImage& image)
{
    // A window that is open without the stage's picture is in other use and must not be replaced.
    if (projection_ != Projection::window && !output_.isClosed())
        return Refusal::busy;
    cameraFrame_.reset();
    if (output_.project(image, desk_.height))
        return {};
    output_.stop();
    return Refusal::unavailable;
}

PrivateStage::Outcome PrivateStage::presentOnCamera(const QImage& image)
{
    auto frame = cameraAvailable() ? AvatarFeed::projection(image) : std::nullopt;
    if (!frame || !verified())
        return Refusal::unavailable;
    // Stops the window only if the stage filled it, and only once the camera frame is ready.
    if (projection_ == Projection::window)
        output_.stop();
    cameraFrame_ = std::move(frame);
    return {};
}

} // namespace sollerin
