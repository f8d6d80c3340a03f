#pragma once

#include "SollerinCameraExtension/WebcamSession.h"

namespace sollerin {

// Listens for the camera link and gives the one session to a link sealed by our own team. Consumers never come here:
// they open the camera through PipeWire. Main thread.
class WebcamProvider {
public:
    explicit WebcamProvider(FileDescriptor listener);

private:
    std::expected<void, Webcam::Problem> connect(FileDescriptor client);

    const FileDescriptor listener_;
    // Without one, no link is ever accepted.
    const std::optional<QString> team_;
    std::unique_ptr<WebcamSession> session_;
    DescriptorWatch watch_;
};

} // namespace sollerin
