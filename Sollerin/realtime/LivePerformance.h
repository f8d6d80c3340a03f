#pragma once

#include "platform/core/Json.h"

namespace sollerin {

// Decides, from times and from whether the host is audible, when the avatar makes a face and what its badge says
// about a question that is with the assistant.
class LivePerformance {
public:
    struct Motion {
        // A provisional cue may still be replaced by an expression; a requested one was asked for by the worker.
        enum class Kind { expression, provisional, requested };
        Kind kind;
        QString name;

        bool operator==(const Motion&) const = default;
    };

    struct Moment {
        double now;
        bool audible;
        bool enabled = true;
        bool fastCues = true;
    };

    // The course of a relayed question.
    void offered(double now);
    void read(double now);
    void returning(double now);
    void acknowledged(double now);
    void unavailable(double now);
    void clearChat();

    void interrupted(double now);
    void clearMotion() { motion_ = {}; }
    // Starts afresh for a new host.
    void restart();
    // Takes the worker's "expression" message.
    void queue(const Json& event, double now);
    // True when the caller should play the cue at once; a head motion otherwise waits for speech.
    bool request(const QString& name, double now, bool audible);
    std::optional<Motion> progress(const Moment& moment);

    std::optional<QString> badge(double now, bool connected, bool speaking) const;

private:
    enum class Chat { none, offered, read, returning, answered, unavailable };

    struct Cue {
        QString id;
        double at;
    };

    struct MotionState {
        std::optional<Cue> queued;
        std::optional<Cue> requested;
        // When the stretch of speech that is in progress began.
        std::optional<double> started;
        std::optional<double> provisionalUntil;
        // This stretch has had its motion.
        bool accent = false;
    };

    void advance(Chat from, Chat to, double now, double life);
    void followVoice(const Moment& moment);
    void spendMotion(double now);

    Chat chat_ = Chat::none;
    double chatUntil_ = 0;
    double contactUntil_ = 0;
    double interruptedUntil_ = 0;
    MotionState motion_;
    double nextMotion_ = 0;
    bool firstReply_ = true;
    double lastVoiced_ = 0;
};

} // namespace sollerin
