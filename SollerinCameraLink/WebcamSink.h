#pragma once

#include "SollerinCameraLink/WebcamFeed.h"

namespace sollerin {

// The link's end of the extension's sink stream. It holds at most one sample; destroying it stops the stream.
class WebcamSink {
public:
    // Keeps trying for four seconds to reach an extension that is sealed by `team`.
    static std::expected<WebcamSink, Webcam::Problem> connect(const QString& team, const FramePool& pool);

    bool isEmpty() const { return !inFlight_; }
    bool enqueue(const WebcamFeed::Sample& sample);
    // Whether the extension has taken the sample since the last call.
    std::expected<bool, Webcam::Problem> collectReceipt();

private:
    explicit WebcamSink(FileDescriptor stream)
        : stream_(std::move(stream))
    {
    }

    FileDescriptor stream_;
    // The extension reads these two, so their slots must not be written.
    FrameBuffer inFlight_;
    FrameBuffer onShow_;
};

} // namespace sollerin
