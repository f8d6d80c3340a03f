#pragma once

#include "Sollerin/audio/BlackHoleRoutes.h"
#include "Sollerin/zoom/MeetingWindow.h"

#include <QUuid>

namespace sollerin {

// Reads the mute button of the verified Zoom process once, and presses it at most once, if a fresh reading still
// agrees with that review. Make it with `std::make_shared`. Calls and completions are on the main thread.
class ZoomWorkplaceMic : public std::enable_shared_from_this<ZoomWorkplaceMic> {
public:
    using Launch = ProcessLaunch;
    using Block = ZoomBlock;
    using Check = std::function<bool()>;

    struct Result {
        // "muted", "unmuted" or "unknown".
        QString state;
        // "ready" or the word of a block.
        QString reason;
        bool pressed = false;

        static Result observed(bool muted, bool pressed);
        static Result failure(Block block, bool pressed = false);
        bool ok() const { return reason == "ready"; }
        bool operator==(const Result&) const = default;
    };

    struct Snapshot {
        Launch launch;
        Element room;
        Element button;
        bool muted = false;
        // Whether Zoom took the press; none when the scene had changed or the check failed, and nothing was sent.
        std::function<std::optional<bool>(const Check&)> press;

        bool matches(const Snapshot& other) const;
    };

    using Probe = std::function<ZoomRead<Snapshot>(const BlackHoleRoutes&, AudioProcessId peer, double deadline)>;
    using Completion = std::function<void(Result)>;

    explicit ZoomWorkplaceMic(Probe probe = inspect);

    void observe(const BlackHoleRoutes& routes, AudioProcessId peer, const Check& stillValid,
                 const Completion& completion);
    void request(bool muted, const QUuid& ticket, const BlackHoleRoutes& routes, AudioProcessId peer,
                 const Check& stillValid, const Completion& completion);

private:
    struct Review {
        BlackHoleRoutes routes;
        AudioProcessId peer;
        Snapshot snapshot;
        double expires = 0;
    };

    static ZoomRead<Snapshot> inspect(const BlackHoleRoutes& routes, AudioProcessId peer, double deadline);
    Result change(const Review& review, bool muted, double deadline, const Check& valid) const;

    const Probe probe_;
    bool used_ = false;
    std::optional<Review> review_;
};

} // namespace sollerin
