#pragma once

#include "Sollerin/common/Reply.h"

#include <functional>

namespace sollerin {

// Relays one question at a time from the provider's model to the paired assistant, and its answer back.
class LiveAssistantLink {
public:
    // Hands one message to the worker.
    using Send = std::function<bool(const Json&)>;

    explicit LiveAssistantLink(bool enabled = false)
        : state_(enabled ? State::enabled : State::off)
    {
    }

    // One line of at most `limit` UTF-16 units, with nothing in it that looks like a secret, a link or an address.
    static bool safeLine(const QString& text, qsizetype limit);
    // A safe line that is short enough for the host to say.
    static bool isSpeakable(const QString& text);

    bool enabled() const { return state_ == State::enabled; }
    bool pending() const { return request_.has_value(); }

    bool offer(const QString& id, const QString& question, double now);
    void expire(double now);
    // Without an id, whatever question is in flight.
    void cancel(const std::optional<QString>& id = std::nullopt);
    // The assistant's "status", "next", "answer", "decline" and "withdraw".
    Reply control(const Json& params, double now, const Send& send);

private:
    enum class State { off, enabled, withdrawn };

    struct Request {
        QString id;
        double expires;
        // Until the assistant has fetched it.
        std::optional<QString> question;
    };

    std::optional<Json> outcome(const Json& params) const;
    Reply status(double now) const;

    State state_;
    std::optional<Request> request_;
};

} // namespace sollerin
