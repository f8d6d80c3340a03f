#pragma once

#include "Sollerin/video/AvatarDestination.h"
#include "Sollerin/video/CameraFrameEncoder.h"
#include "Sollerin/video/CameraLinkInput.h"
#include "Sollerin/video/CameraLinkOutput.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/Pipes.h"
#include "platform/core/SerialQueue.h"

namespace sollerin {

// Feeds our own webcam through the camera link, a child process, one frame at a time. Main thread.
class CameraPipe final : public AvatarDestination {
public:
    ~CameraPipe() override { stop(); }

    bool ready() const override { return ready_; }
    double lastAvatarDrain() const override { return lastAvatarDrain_; }

    std::expected<void, CameraFailure> start() override;
    void pulse() override;
    bool submit(const QByteArray& frame, double captured, std::uint64_t generation) override;
    void stop() override;

private:
    // The link's input with the thread that writes to it. A write may block, so this outlives the pipe when it must.
    // The link belongs to that thread.
    struct Input {
        CameraLinkInput link;
        SerialQueue queue{"sollerin.camera-pipe"};
    };

    void send(QByteArray header, QByteArray pixels = {});
    void readOutput();
    void fail() const { notify(failed); }

    std::optional<ChildProcess> process_;
    std::unique_ptr<Input> input_;
    FileDescriptor output_;
    std::unique_ptr<DescriptorWatch> outputWatch_;
    CameraLinkOutput replies_;
    CameraFrameEncoder encoder_;
    bool closed_ = false;
    bool writing_ = false;
    bool ready_ = false;
    double lastAvatarDrain_ = 0;
    Lifetime lifetime_;
};

} // namespace sollerin
