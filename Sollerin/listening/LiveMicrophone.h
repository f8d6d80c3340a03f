#pragma once

#include "Sollerin/listening/MicCaptureWindow.h"
#include "platform/core/Lifetime.h"
#include "platform/core/SerialQueue.h"

namespace sollerin {

class MicCapture;

// Captures the user's spoken question from the physical microphone, as a 16 kHz mono WAV. It is used, and calls back,
// on the main thread; the audio is handled on a queue of its own.
class LiveMicrophone {
public:
    using Result = std::expected<QByteArray, MicFailure>;

    // An end of speech in a continuous capture.
    struct Endpoint {
        // The whole question so far.
        QByteArray wav;
        // The quiet time that ended it, in milliseconds.
        int silence = 0;
        double uptime = 0;
        std::uint64_t token = 0;
    };

    struct Request {
        QString expectedUID;
        // Waits for the speaker to begin, however long that takes.
        bool ongoing = false;
        // Offers the question so far while the speaker pauses.
        std::function<void(const QByteArray&)> prepare;
        // Makes an ongoing capture continuous: it listens on after each end of speech, and `done` only hears failures.
        std::function<void(const Endpoint&)> onEndpoint;
        std::function<void()> onContinuation;
        std::function<void(const Result&)> done;
    };

    LiveMicrophone();
    ~LiveMicrophone();

    static std::optional<QString> allowedInputUID();

    // Proves the listening rules on synthetic sound, without a device or a permission.
    static bool selfTest();

    // A capture that cannot start reports its failure before this returns.
    void start(Request request);
    // Ends the question, or in continuous mode the current segment, now.
    void finish();
    // Drops the capture without a word to its callbacks.
    void cancel();

    // Each accepts the last delivered endpoint if the user has stayed quiet since. A seal ends the capture; an advance
    // listens on for a new question.
    bool sealIfQuiet(std::uint64_t token);
    bool advanceIfQuiet(std::uint64_t token);
    // Drops a capture that has heard no voice.
    bool cancelIfQuiet();

    bool continuousActive() const { return current_ && request_.onEndpoint; }

    // The quiet time that ended the last delivered question, and the uptime at which it did.
    std::optional<int> endpointMilliseconds() const { return endpointMilliseconds_; }
    std::optional<double> endpointTime() const { return endpointTime_; }

    // The input level from 0 to 1, at most eight times a second.
    std::function<void(double)> onLevel;

private:
    std::optional<MicFailure> refusal(const Request& request) const;
    template <typename Handler>
    auto onMainWhileCurrent(Handler handler);
    void publish(const MicCaptureWindow::Event& event);
    bool inputUnchanged() const;
    bool resolveIfQuiet(std::uint64_t token, MicCaptureWindow::Resolution resolution);
    void forgetCapture();

    std::shared_ptr<MicCapture> current_;
    Request request_;
    Lifetime captureLifetime_;
    std::optional<int> endpointMilliseconds_;
    std::optional<double> endpointTime_;
    SerialQueue queue_;
};

} // namespace sollerin
