/*
 * Grants reads of one picked window for a limited time and analyses each picture off the main
 * thread. The picker's callbacks take a pick from selecting to ready; `end` clears whatever a pick
 * holds and raises the generation. A read passes its refusals on the main thread, observes the
 * window in the background, then returns to the main thread, where the generation it started with
 * decides whether its result still counts.
 */
#include "Sollerin/realtime/LiveWindowContext.h"

#include "Sollerin/realtime/LivePlan.h"
#include "Sollerin/realtime/WindowPicker.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Text.h"

namespace sollerin {
namespace {

constexpr double readIntervalSeconds = 1;

Reply failure(const QString& word)
{
    return {{"ok", false}, {"error", word}};
}

} // namespace

LiveWindowContext::LiveWindowContext() = default;

LiveWindowContext::~LiveWindowContext()
{
    stop();
}

LiveWindowContext::State LiveWindowContext::state()
{
    // The deadline is checked here as well as by the timer, so a timer that fires late does not
    // leave an expired pick readable.
    if (deadline_ && now() >= *deadline_)
        end(State::expired);
    return state_;
}

void LiveWindowContext::end(State state)
{
    ++generation_;
    state_ = state;
    // The background job shares this flag and sees it turn true. Emptying the member at once lets
    // the next pick start a read without being "busy".
    if (const auto cancelled = std::exchange(reading_, nullptr))
        *cancelled = true;
    window_.reset();
    picker_.reset();
    expiry_.stop();
    deadline_.reset();
    nextRead_.reset();
    jpegAllowed_ = false;
}

bool LiveWindowContext::select(Pick pick)
{
    // Asking `state()` first turns a pick that has run out into an expired one, which no longer
    // blocks a new pick.
    if (isOneOf(state(), State::selecting, State::ready) || pick.lifetimeSeconds < 1 ||
        pick.lifetimeSeconds > LivePlan::longestSeconds)
        return false;

    // This must come before the assignments below, because `end` resets the deadline and the JPEG
    // permission.
    end(State::selecting);
    jpegAllowed_ = pick.allowJPEG;
    // Time spent choosing counts: of a lifetime of 10 seconds, 4 in the picker leave 6 for
    // reading.
    deadline_ = now() + pick.lifetimeSeconds;
    expiry_.once(Seconds(pick.lifetimeSeconds), [this] { end(State::expired); });
    picker_ = WindowPicker::present({
        .picked =
            [this](std::shared_ptr<ForeignWindow> window) {
                if (state() != State::selecting)
                    return;
                window_ = std::move(window);
                state_ = State::ready;
            },
        .refused =
            [this](WindowPicker::Refusal refusal) {
                if (state() == State::selecting)
                    end(refusal == WindowPicker::Refusal::cancelled ? State::cancelled : State::changed);
            },
    });
    if (!picker_)
        end(State::failed);
    return picker_ != nullptr;
}

std::optional<QString> LiveWindowContext::refusal(Read read)
{
    // `selected()` may expire the pick on the way, so `state_` is up to date in the line below.
    if (!selected())
        return isOneOf(state_, State::idle, State::selecting) ? "not_selected" : stateWords.word(state_);
    if (read.includeJPEG && !jpegAllowed_)
        return "jpeg_denied";
    if (read.maxJPEGBytes < 1 || read.maxJPEGBytes > WindowObservation::maxJpegBytes)
        return "invalid";
    if (reading_)
        return "busy";
    // An empty `nextRead_` compares as not greater, so the first read of a pick is not held back.
    if (now() < nextRead_)
        return "rate_limited";
    return std::nullopt;
}

void LiveWindowContext::capture(Read read, std::function<void(const Reply&)> done)
{
    if (const auto word = refusal(read))
        return postToMain(lifetime_.guard([done = std::move(done), word] { done(failure(*word)); }));

    // The interval runs from the start of an accepted read: one at 10.0 allows the next from 11.0.
    // Refused reads do not move it.
    nextRead_ = now() + readIntervalSeconds;
    reading_ = std::make_shared<std::atomic<bool>>(false);
    auto finish = lifetime_.guard([this, generation = generation_, done = std::move(done)](const Outcome& outcome) {
        done(finishRead(outcome, generation));
    });
    // The job owns shares of the window and the flag and does not touch this object, so `end` may
    // drop both members meanwhile.
    runInBackground([window = window_, read, cancelled = reading_, finish = std::move(finish)]() mutable {
        postToMain(
            [outcome = observe(*window, read, *cancelled), finish = std::move(finish)]() mutable { finish(outcome); });
    });
}

std::optional<QSize> LiveWindowContext::readingSize(QSize window)
{
    // The factor is at most 1, so nothing is enlarged, and the final 1 prevents division by zero.
    // 3200 × 1000 becomes 1600 × 500; 3200 × 50 would become 1600 × 25, which is too low and gives
    // none.
    const double factor =
        std::min(1.0, double(WindowObservation::longestSide) / std::max({window.width(), window.height(), 1}));
    const QSize size = window * factor;
    return std::min(size.width(), size.height()) >= WindowObservation::shortestSide ? std::optional(size)
                                                                                    : std::nullopt;
}

LiveWindowContext::Outcome LiveWindowContext::observe(ForeignWindow& window, Read read,
                                                      const std::atomic<bool>& cancelled)
{
    const auto picture = window.capture();
    if (!picture)
        return std::unexpected(picture.error() == ForeignWindow::Error::changed ? State::changed : State::failed);
    const auto size = readingSize(picture->size());
    if (!size)
        return std::unexpected(State::changed);

    const auto observation = WindowObservation::analyze(
        picture->scaled(*size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        read.includeJPEG ? std::optional(read.maxJPEGBytes) : std::nullopt, [&] { return cancelled.load(); });
    if (!observation)
        return std::unexpected(State::failed);
    return *observation;
}

Reply LiveWindowContext::finishRead(const Outcome& outcome, int generation)
{
    // This has to precede the comparison, since it may expire the pick and so raise the
    // generation.
    const State current = state();
    if (generation != generation_)
        return failure(stateWords.word(isOneOf(current, State::expired, State::changed) ? current : State::cancelled));
    // Reached by the current read alone. A stale one returns above and leaves `reading_` as it is,
    // because that may already belong to a newer read.
    reading_.reset();
    if (!outcome) {
        end(outcome.error());
        return failure(stateWords.word(state_));
    }

    Reply reply = succeed(
        {{"untrustedScreenText", outcome->text}, {"cues", std::vector(outcome->cues.begin(), outcome->cues.end())}});
    if (outcome->jpeg)
        reply["jpegBase64"] = encodeBase64(*outcome->jpeg);
    return reply;
}

} // namespace sollerin
