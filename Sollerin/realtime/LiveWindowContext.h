#pragma once

#include "Sollerin/common/Reply.h"
#include "Sollerin/realtime/WindowObservation.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Timer.h"

#include <atomic>
#include <expected>

namespace sollerin {

class ForeignWindow;
class WindowPicker;

// The permission to read one window that the user picked, for a limited time. Whatever goes wrong ends the pick, so
// that the user must choose again. Main thread.
class LiveWindowContext {
public:
    enum class State { idle, selecting, ready, expired, cancelled, changed, failed };
    static constexpr auto stateWords = words<State>({{State::idle, "idle"},
                                                     {State::selecting, "selecting"},
                                                     {State::ready, "ready"},
                                                     {State::expired, "expired"},
                                                     {State::cancelled, "cancelled"},
                                                     {State::changed, "changed"},
                                                     {State::failed, "failed"}});

    struct Pick {
        bool allowJPEG = false;
        int lifetimeSeconds = 0;
    };
    struct Read {
        bool includeJPEG = false;
        qsizetype maxJPEGBytes = WindowObservation::maxJpegBytes;
    };

    LiveWindowContext();
    ~LiveWindowContext();

    // True when the picker is showing.
    bool select(Pick pick);
    // At most one read a second. `done` comes on a later turn of the run loop, unless this object is gone by then.
    void capture(Read read, std::function<void(const Reply&)> done);
    void stop() { end(State::idle); }

    State state();
    bool selected() { return state() == State::ready; }

    // The size in which a window of so many pixels is read; none when that would be too small.
    static std::optional<QSize> readingSize(QSize window);

    // It counts sleep, so that a pick does not outlast a closed lid.
    std::function<double()> now = continuousTime;

private:
    using Outcome = std::expected<WindowObservation, State>;

    static Outcome observe(ForeignWindow& window, Read read, const std::atomic<bool>& cancelled);
    std::optional<QString> refusal(Read read);
    Reply finishRead(const Outcome& outcome, int generation);
    void end(State state);

    State state_ = State::idle;
    // Grows whenever a pick ends, which voids the read that is in flight.
    int generation_ = 0;
    std::unique_ptr<WindowPicker> picker_;
    std::shared_ptr<ForeignWindow> window_;
    bool jpegAllowed_ = false;
    std::optional<double> deadline_;
    std::optional<double> nextRead_;
    // Present while a read runs; set to cancel it.
    std::shared_ptr<std::atomic<bool>> reading_;
    Timer expiry_;
    Lifetime lifetime_;
};

} // namespace sollerin
