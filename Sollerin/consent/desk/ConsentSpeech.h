#pragma once

#include "platform/core/ChildProcess.h"
#include "platform/core/Lifetime.h"

namespace sollerin {

// Decides in a sandboxed worker, on this machine, whether a short recording holds an agreement, a refusal or neither.
// Whatever goes wrong is `uncertain`. Main thread.
class ConsentSpeech {
public:
    enum class Verdict { agreement, refusal, uncertain };
    // The worker for a sample rate, not yet launched. It reads PCM to its end and answers the one byte "Y" or "N".
    using Worker = std::function<std::optional<Command>(int rate)>;

    struct Recording {
        // Mono 16-bit. It is overwritten after use, so move it in.
        QByteArray pcm;
        int rate = 0;
        bool possibleOverlap = false;
    };

    static bool available();
    // The user's speech runtime where one is installed, and otherwise our own worker.
    static std::optional<Command> command(int rate);

    explicit ConsentSpeech(Worker worker = command, Seconds timeLimit = 14s);
    ~ConsentSpeech() { cancel(); }

    // Replaces any check in progress. A recording that is refused completes before this returns.
    void recognize(Recording recording, std::function<void(Verdict)> completion);
    // The pending completion is never called.
    void cancel();

private:
    const Worker worker_;
    const Seconds timeLimit_;
    std::shared_ptr<ChildProcess> running_;
    Lifetime lifetime_;
};

} // namespace sollerin
