#pragma once

#include "Sollerin/listening/MicCaptureWindow.h"
#include "platform/audio/SampleRing.h"

#include <atomic>
#include <functional>
#include <memory>

namespace sollerin {

class AudioStream;
class SerialQueue;

// One capture from one approved physical input. It lives on its owner's queue: only `cancel` may be called from
// elsewhere, and every report is made on the queue.
class MicCapture : public std::enable_shared_from_this<MicCapture> {
public:
    struct Outcome {
        std::expected<QByteArray, MicFailure> question;
        std::optional<int> endpointMilliseconds;
        std::optional<double> endpointTime;
    };

    struct Reports {
        std::function<void(double)> level;
        // Absent when no early previews are wanted.
        std::function<void(QByteArray)> prepare;
        // Present in continuous mode only.
        std::function<void(MicCaptureWindow::Event)> event;
        // Once at most, and never after the capture was cancelled or sealed.
        std::function<void(Outcome)> completion;
    };

    MicCapture(SerialQueue& queue, QString expectedUID, MicCaptureWindow::Listening listening);
    ~MicCapture();

    // Recorded samples as the turn tracker takes them.
    static QByteArray pcmOf(std::span<const float> samples);

    void begin(Reports reports);
    void finish();
    void cancel();
    void fail(MicFailure failure);

    // Whether a continuous capture is still sound. One that is not closes itself with its failure.
    bool canPublish();
    std::optional<QByteArray> deliver(const MicCaptureWindow::Endpoint& endpoint);
    bool resolveIfQuiet(std::uint64_t token, MicCaptureWindow::Resolution resolution);
    bool cancelIfQuiet();

private:
    bool listening() const { return stream_ && !cancelled_; }
    bool continuous() const { return static_cast<bool>(reports_.event); }
    bool routeValid() const;
    void poll();
    void takeSamples();
    bool take(const QByteArray& pcm);
    void supervise();
    void submit();
    void close(std::optional<std::expected<QByteArray, MicFailure>> result);

    SerialQueue& queue_;
    const QString expectedUID_;
    const MicCaptureWindow::Listening listening_;
    Reports reports_;
    MicCaptureWindow window_;
    std::atomic<bool> cancelled_ = false;
    std::atomic<bool> overflowed_ = false;
    SampleRing recorded_;
    MicCaptureWindow::Instant lastMeter_{};
    MicCaptureWindow::Instant lastSupervised_{};
    std::optional<double> endpointTime_;
    // Last, because its real-time thread writes to the members above.
    std::unique_ptr<AudioStream> stream_;
};

} // namespace sollerin
