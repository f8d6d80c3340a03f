#pragma once

#include "SollerinCameraLink/WebcamFeed.h"

namespace sollerin {

// The link's end of the extension's sink stream. It holds at most one sample; destroying it stops the stream.
class WebcamSink {
public:
    // Keeps trying for four seconds to reach an extension that is sealed by `team`.
    static std::expected<WebcamSink, Webcam::Problem> connect(const QString& team, const FramePool& pool);
    // Over a stream that the extension has already accepted and that has been started.
    explicit WebcamSink(FileDescriptor stream)
        : stream_(std::move(stream))
    {
    }

    bool isEmpty() const { return !inFlight_; }
    bool enqueue(const WebcamFeed::Sample& sample);
    // Reads what the extension said since the last call: what it did with the sample, once it has taken it, and which
    // slots it let go. A dropped sample was taken, but never reached the webcam.
    std::expected<std::optional<SinkNotice::Kind>, Webcam::Problem> collectNotices();

private:
    std::expected<void, Webcam::Problem> apply(SinkNotice notice);

    FileDescriptor stream_;
    std::optional<SinkNotice::Kind> taken_;
    // The extension and the webcam's consumers read these, so their slots must not be written.
    FrameBuffer inFlight_;
    std::array<FrameBuffer, FrameMemory::slotCount> shown_;
};

} // namespace sollerin
