#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace sollerin {

// The rules by which the compatibility output refuses frames and ends itself. All times are uptime, passed in.
class OutputWatch {
public:
    enum class StopCause { heartbeat, frames, receiver };
    struct Stop {
        // None when the session's time is simply over.
        std::optional<StopCause> cause;
        QString text;
    };
    // When the session must end, and the latest that this end may be moved to.
    struct Meeting {
        double end;
        double limit;
    };

    // None for a meeting that is already over or may last more than two hours.
    static std::optional<OutputWatch> begin(const std::optional<Meeting>& meeting, double now);

    std::optional<Stop> check(bool hasClients, double now);
    void pulse(double now) { heartbeat_ = now; }
    bool extendMeeting(double until, double now);

    // Whether the frame may be published; the output is then busy until `complete`.
    bool admit(const QByteArray& frame, double captured, std::uint64_t generation, double now);
    std::optional<Stop> complete(bool published, double now);

    double sessionDeadline() const;
    double drained() const { return drained_; }
    const std::optional<QString>& rejectedFrame() const { return rejectedFrame_; }

private:
    OutputWatch(const std::optional<Meeting>& meeting, double now);
    std::optional<QString> faultOf(const QByteArray& frame, double captured, std::uint64_t generation,
                                   double now) const;
    std::optional<Stop> checkFrames(double now) const;

    std::optional<Meeting> meeting_;
    double started_;
    double heartbeat_;
    double drained_ = 0;
    double lastCapture_ = 0;
    std::uint64_t revision_ = 0;
    bool busy_ = false;
    bool connected_ = false;
    std::optional<QString> rejectedFrame_;
};

} // namespace sollerin
