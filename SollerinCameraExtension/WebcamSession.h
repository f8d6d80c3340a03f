#pragma once

#include "platform/core/Pipes.h"
#include "platform/core/Timer.h"
#include "platform/video/VideoSource.h"
#include "webcam_shared/SinkStream.h"
#include "webcam_shared/WebcamLease.h"

#include <expected>

namespace sollerin {

// The webcam while one verified link owns it: it shows that link's last frame while it is fresh, and black otherwise.
// The device exists for as long as the session does. Main thread.
class WebcamSession {
public:
    // `onRevoke` runs once, on a later turn of the run loop; it should destroy the session.
    static std::expected<std::unique_ptr<WebcamSession>, Webcam::Problem> create(FileDescriptor sink, pid_t owner,
                                                                                 std::function<void()> onRevoke);

private:
    WebcamSession(FileDescriptor sink, pid_t owner, std::unique_ptr<VideoSource> source,
                  std::function<void()> onRevoke);

    void receive();
    void tick();
    bool show();
    bool consume();
    void revoke();

    const FileDescriptor sink_;
    const pid_t owner_;
    const std::unique_ptr<VideoSource> source_;
    std::function<void()> onRevoke_;
    QByteArray black_;
    WebcamLease lease_;
    // Null until the link starts the sink stream.
    std::unique_ptr<FrameMemory> memory_;
    std::deque<SinkSample> queued_;
    std::optional<std::size_t> last_;
    DescriptorWatch watch_;
    Timer timer_;
};

} // namespace sollerin
