#pragma once

#include "Sollerin/video/AvatarDestination.h"
#include "Sollerin/video/CameraFrameEncoder.h"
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
    // Everything but the queue belongs to that thread.
    struct Input {
        bool write(const QByteArray& header, const QByteArray& pixels);
        // Sends the stop byte and gives the link a moment to read what it was lent.
        void close();

        FileDescriptor pipe;
        // The pixels of the last frames, whose pages the link may still be reading.
        std::vector<QByteArray> lent;
        SerialQueue queue{"sollerin.camera-pipe"};
    };

    void send(QByteArray header, QByteArray pixels = {});
    void read(const QByteArray& line);
    void fail() const { notify(failed); }

    std::optional<ChildProcess> process_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<LineReader> output_;
    CameraFrameEncoder encoder_;
    bool closed_ = false;
    bool writing_ = false;
    bool ready_ = false;
    double lastAvatarDrain_ = 0;
    Lifetime lifetime_;
};

} // namespace sollerin
