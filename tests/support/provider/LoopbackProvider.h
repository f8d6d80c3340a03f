#pragma once

#include "platform/core/ChildProcess.h"
#include "platform/core/Json.h"
#include "platform/core/Pipes.h"

namespace sollerin {

// Messages in the order of their arrival, each taken once.
struct Inbox {
    // Waits for the next message of that type; null when none comes.
    Json take(const QString& type);
    bool has(const QString& type) const;

    std::vector<Json> messages;
};

// A realtime voice service on loopback, whose replies the test writes. It bills every connection the same.
class LoopbackProvider {
public:
    static constexpr auto key = "sk-proj-0123456789abcdefghijklmnopqrstuvwxyz";
    static constexpr double billedSeconds = 7;

    LoopbackProvider();

    // Points the worker in that "pairing" folder at this service.
    void configure(const QString& folder) const;
    // Installs the application as a build with this service's address would be.
    void installApp() const;
    void send(const Json& event);
    // Replies with 16 kHz speech.
    void speak(const std::vector<std::int16_t>& speech, const QString& transcript);
    void vanish() { process_.kill(); }

    Inbox received;
    // The 24 kHz sound that it was sent.
    QByteArray heard;

private:
    ChildProcess process_;
    LineReader reader_;
    std::optional<std::int64_t> port_;
};

} // namespace sollerin
