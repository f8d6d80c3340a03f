/*
 * Holds at most one timed wait together with the choice that it was started for, and checks that
 * choice again when the answer comes. A microphone wait runs from `start` to `finish`, an
 * Accessibility wait from `awaitAccessibility` through repeated calls of `recheck`. The caller
 * supplies the clock and the permission states, so nothing here asks the system.
 * `MacAccessAttempt` separately remembers whether the prompt was used.
 */
#pragma once

#include "platform/system/Permissions.h"

#include <QUuid>
#include <cmath>
#include <optional>

namespace sollerin {

// The two bounded waits between the consent button and a handover: for the microphone permission, then for
// Accessibility. Each ends without success unless the choice is still the one that the user consented to.
template <typename Choice>
class HandoffPreflight {
public:
    static constexpr double windowSeconds = 90;

    enum class Decision { request, ready, blocked };
    enum class Check { idle, waiting, ready, cancelled };

    struct Answer {
        QUuid id;
        bool allowed;
        PermissionStatus access;
    };

    struct Access {
        bool trusted;
        PermissionStatus microphone;
    };

    bool waiting() const { return pending_.has_value(); }
    bool waitingForAccessibility() const { return accessibility_.has_value(); }
    bool inProgress() const { return pending_ || accessibility_; }
    // Identifies the outstanding microphone request.
    QUuid id() const { return pending_ ? id_ : QUuid(); }
    // The id alone is not enough: `invalidate` leaves `id_` in place, so it is the closed wait
    // that makes a late answer fail here.
    bool matches(const QUuid& id) const { return pending_ && id_ == id; }

    Decision start(const Choice& choice, PermissionStatus access, double now)
    {
        if (inProgress() || !std::isfinite(now))
            return Decision::blocked;
        if (access != PermissionStatus::notDetermined)
            return access == PermissionStatus::authorized ? Decision::ready : Decision::blocked;
        id_ = QUuid::createUuid();
        pending_ = Wait{choice, now};
        return Decision::request;
    }

    bool finish(const Answer& answer, const std::optional<Choice>& current, double now)
    {
        if (!matches(answer.id))
            return false;
        // The wait is used up before the answer is judged, so a refusal or a changed choice cannot
        // be retried with the same id.
        const auto wait = *std::exchange(pending_, std::nullopt);
        return answer.allowed && answer.access == PermissionStatus::authorized && wait.holds(current, now);
    }

    bool awaitAccessibility(const Choice& choice, double now)
    {
        if (inProgress() || !std::isfinite(now))
            return false;
        accessibility_ = Wait{choice, now};
        return true;
    }

    Check recheck(const std::optional<Choice>& current, const Access& access, double now)
    {
        if (!accessibility_)
            return Check::idle;
        const bool holds = access.microphone == PermissionStatus::authorized && accessibility_->holds(current, now);
        if (holds && !access.trusted)
            return Check::waiting;
        // Both outcomes end the wait, so ready is reported once; the next call gives idle.
        invalidate();
        return holds ? Check::ready : Check::cancelled;
    }

    std::optional<int> secondsLeft(double now) const
    {
        if (!accessibility_ || !std::isfinite(now) || now < accessibility_->start)
            return std::nullopt;
        // Rounded up, so 0 appears only once the window is over: 89.5 seconds in gives 1, and 200
        // seconds in gives 0.
        return int(std::ceil(windowSeconds - std::min(now - accessibility_->start, windowSeconds)));
    }

    void invalidate()
    {
        pending_.reset();
        accessibility_.reset();
    }

private:
    struct Wait {
        bool holds(const std::optional<Choice>& current, double now) const
        {
            // NaN fails the comparisons, and so does a clock that ran backwards. With start 10, a
            // time of 99.9 still holds and 100 does not.
            return current == choice && now >= start && now - start < windowSeconds;
        }

        Choice choice;
        double start;
    };

    std::optional<Wait> pending_;
    std::optional<Wait> accessibility_;
    QUuid id_;
};

// What is known of the Accessibility prompt, which a user is shown at most once.
struct MacAccessAttempt {
    bool proposeControl(bool open, bool trusted) const { return open && (trusted || !asked); }
    // The exchange runs only without trust, so an access already granted does not use up the
    // single prompt.
    bool shouldPrompt(bool trusted) { return !trusted && !std::exchange(asked, true); }

    std::optional<QString> status(bool trusted, bool waiting) const
    {
        if (trusted || !(waiting || expired || asked))
            return std::nullopt;
        return waiting ? "waiting" : expired ? "expired" : "unverified";
    }

    bool asked = false;
    bool expired = false;
};

} // namespace sollerin
