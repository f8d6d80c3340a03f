#pragma once

#include "Sollerin/common/Reply.h"

#include <deque>

namespace sollerin {

// The questions that the local listener heard, until the assistant has fetched and answered them one at a time.
class LiveTurnQueue {
public:
    void accept(const QString& text, double now);
    // None while a fetched question is unanswered. With `listenOnly` no answer is awaited.
    std::optional<Reply> next(double now, bool listenOnly);
    // True when the id is that of the fetched question, which is then done.
    bool consume(const QString& id, double now);
    void clear();

    int questions() const { return questions_; }
    // Refused, crowded out or expired.
    int dropped() const { return dropped_; }

private:
    struct Turn {
        QString id;
        QString text;
        double expires;
    };

    void expire(double now);

    std::deque<Turn> queue_;
    std::optional<Turn> pending_;
    int dropped_ = 0;
    int questions_ = 0;
};

} // namespace sollerin
