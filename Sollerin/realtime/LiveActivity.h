#pragma once

#include "Sollerin/common/Reply.h"
#include "Sollerin/realtime/LivePlan.h"

#include <deque>

namespace sollerin {

// A short-lived feed of what happens in a session, which the assistant drains a page at a time.
class LiveActivity {
public:
    using Mode = LivePlan::Activity;

    explicit LiveActivity(Mode mode = Mode::off, double start = 0)
        : mode_(mode)
        , start_(start)
    {
    }

    static bool isKind(const QString& kind);

    Mode mode() const { return mode_; }
    bool isOn() const { return mode_ != Mode::off; }
    int expiredCount() const { return expiredCount_; }
    int overflowCount() const { return overflowCount_; }

    // What the mode does not cover, or what is not fit to be passed on, is silently left out.
    void add(const QString& kind, double now);
    void addCaption(const std::optional<QString>& speaker, const std::optional<QString>& text, double now);
    void expire(double now);
    // "next" takes rows and "withdraw" turns the feed off for good; any other word only reports.
    Reply take(const QString& action, double now);

private:
    struct Item {
        double stamp;
        Json row;
    };

    void append(Json row, double now);

    Mode mode_;
    double start_;
    std::deque<Item> items_;
    int sequence_ = 0;
    int expiredCount_ = 0;
    int overflowCount_ = 0;
};

} // namespace sollerin
