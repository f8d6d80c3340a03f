/*
 * Lets the assistant read one selected window and pass a short summary of it to the provider. The
 * steps run in order: select a window, ask for a read, collect the result once, then describe it
 * under the frame ID that came with it. Reads and frame IDs expire, and choosing another window
 * discards them. Summaries are checked before they are sent.
 */
#include "Sollerin/realtime/LiveFeedController.h"

#include "platform/core/Text.h"
#include "platform/core/Uuid.h"

namespace sollerin {
namespace {

constexpr qsizetype maxJpegBytes = 36'864;
constexpr double snapshotLifeSeconds = 8;
constexpr double briefLifeSeconds = 30;
constexpr qsizetype maxSummaryBytes = 300;

// The limit counts UTF-8 bytes, not characters: 150 two-byte letters fit, 151 do not. Text that
// looks like a key, a bearer token, a web link or an address with @ is refused.
bool isSafeSummary(const QString& summary)
{
    return !summary.isEmpty() && utf8Count(summary) <= maxSummaryBytes && !hasControlCharacter(summary) &&
           !containsMatch(summary, R"((?i)sk-|bearer\s|https?://|@)");
}

} // namespace

Reply LiveFeedController::windowTool(const Json& params)
{
    // With the window mode off the action is left empty, so it matches none of the cases and ends
    // in a refusal.
    const auto action = windowMode_ == LivePlan::Window::off ? std::nullopt : textAt(params, "action");
    if (action == "describe")
        return describeWindow(params);
    if (params.size() != 1)
        return refuse(Refusal::denied);

    if (action == "select")
        return selectWindow();
    if (action == "result")
        return takeSnapshot();
    if (action == "read_text" || (action == "read_image" && windowMode_ == LivePlan::Window::image))
        return readWindow(action == "read_image");
    return refuse(Refusal::denied);
}

Reply LiveFeedController::selectWindow()
{
    // The selection lasts until the scope's hard end, with at least one second. Reads of the
    // previous window are forgotten below.
    if (!window_.select({.allowJPEG = windowMode_ == LivePlan::Window::image,
                         .lifetimeSeconds = std::max(1, int(scope_->hardEnd() - now()))}))
        return refuse(Refusal::busy);
    forgetReads();
    return status();
}

Reply LiveFeedController::readWindow(bool includeJPEG)
{
    // One read at a time: a pending capture or an uncollected snapshot must be finished with
    // first. A new read also voids the last frame ID.
    if (!window_.selected() || capture_ == Capture::pending || snapshot_)
        return refuse(Refusal::denied);
    briefID_.reset();
    capture_ = Capture::pending;
    // forgetReads revokes vision_, so a capture that finishes late can't store an image of a
    // window that was dropped.
    window_.capture({includeJPEG, maxJpegBytes}, vision_.guard([this](const Reply& result) {
        if (!valid())
            return;
        capture_ = succeeded(result) ? Capture::ready : Capture::failed;
        if (succeeded(result))
            snapshot_ = result;
        snapshotExpiry_ = now() + snapshotLifeSeconds;
    }));
    return status();
}

Reply LiveFeedController::takeSnapshot()
{
    // With nothing to collect the caller gets the status, whose capture field shows whether to
    // wait. The exchange below hands a snapshot out once.
    if (!snapshot_ || now() >= snapshotExpiry_ || !window_.selected())
        return status();
    Reply result = *std::exchange(snapshot_, std::nullopt);
    if (plan_->visualBrief) {
        briefID_ = newUuidText().toLower();
        briefUntil_ = now() + briefLifeSeconds;
        result["frame"] = *briefID_;
    }
    capture_ = Capture::idle;
    mark("screen_read");
    return result;
}

// The provider gets the assistant's summary of a frame, once, and never the window's own text.
Reply LiveFeedController::describeWindow(const Json& params)
{
    const QString summary = textAt(params, "summary").value_or("");
    // The three parameters are the action, the frame and the summary. The ID is cleared before
    // sending, so a second summary for the same frame is refused.
    if (params.size() != 3 || !briefID_ || textAt(params, "frame") != briefID_ || now() >= briefUntil_ ||
        !window_.selected() || !isSafeSummary(summary))
        return refuse(Refusal::denied);
    briefID_.reset();
    sendOrStop({{"type", "context"}, {"text", summary}});
    return status();
}

void LiveFeedController::forgetReads()
{
    vision_.revoke();
    snapshot_.reset();
    briefID_.reset();
    capture_ = Capture::idle;
}

void LiveFeedController::dropScreen()
{
    windowMode_ = LivePlan::Window::off;
    window_.stop();
    forgetReads();
}

} // namespace sollerin
