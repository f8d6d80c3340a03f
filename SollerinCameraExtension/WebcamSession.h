#pragma once

#include "platform/core/Pipes.h"
#include "platform/core/Timer.h"
#include "platform/video/VideoSource.h"
#include "webcam_shared/SinkStream.h"
#include "webcam_shared/WebcamLease.h"

#include <bitset>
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
    WebcamSession(FileDescriptor sink, pid_t owner, std::unique_ptr<FrameMemory> own, std::function<void()> onRevoke);

    void receive();
    std::vector<VideoSource::SharedFrame> sharedFrames() const;
    void tick();
    bool show();
    VideoSource::Delivery offer();
    std::optional<std::size_t> frameToShow();
    bool consume();
    bool release();
    bool tell(SinkNotice notice);
    void revoke();
    void leaveBlack(int attempts);

    const FileDescriptor sink_;
    const pid_t owner_;
    // Black frames, and room for copies of the frame on show.
    const std::unique_ptr<FrameMemory> own_;
    std::function<void()> onRevoke_;
    WebcamLease lease_;
    // Both null until the link starts the sink stream. The source hands out the memory, so it goes first.
    std::unique_ptr<FrameMemory> memory_;
    std::unique_ptr<VideoSource> source_;
    std::deque<SinkSample> queued_;
    std::optional<std::size_t> last_;
    // The count of frames accepted from the link numbers the picture in `last_`; each of our copies holds one of them.
    std::uint64_t accepted_ = 0;
    std::vector<std::uint64_t> copied_;
    // The count of frames sent, and for each shared frame that count when it last went out, 0 for a new one.
    std::uint64_t sends_ = 0;
    std::vector<std::uint64_t> sentOn_;
    // The link's slots that it may not write yet.
    std::bitset<FrameMemory::slotCount> held_;
    DescriptorWatch watch_;
    Timer timer_;
};

} // namespace sollerin
