#include "Sollerin/video/CameraPipe.h"

#include "Sollerin/video/CameraService.h"
#include "Sollerin/video/DeviceInstallation.h"
#include "platform/system/Permissions.h"
#include "webcam_shared/Webcam.h"

namespace sollerin {
namespace {

constexpr auto stopGrace = 400ms;
// The link is ended 0.4 s after the stop byte, and that closes its end of the pipe.
constexpr auto closeLimit = 1s;

QByteArray packet(Webcam::PacketKind kind)
{
    return QByteArray(1, std::to_underlying(kind));
}

} // namespace

std::expected<void, CameraFailure> CameraPipe::start()
{
    // The service stays installed when the user withdraws the approval, so it is here that the webcam is kept off.
    const bool withdrawn = permissionStatus(Permission::camera) == PermissionStatus::denied;
    if (closed_ || process_ || withdrawn || !DeviceInstallation::cameraInstalled())
        return cameraFailure("The signed Sollerin™ Webcam is unavailable.");
    CameraService::launchIfEnabled();

    auto link = ChildProcess::launch({.executable = DeviceInstallation::helper(),
                                      .environment = {{"PATH", "/usr/bin:/bin"}},
                                      .input = Command::Stream::pipe,
                                      .output = Command::Stream::pipe});
    if (!link)
        return cameraFailure(qt_error_string(link.error()));

    input_ = std::make_unique<Input>(CameraLinkInput(std::move(link->input)));
    output_ = std::move(link->output);
    setNonBlocking(output_.get());
    outputWatch_ =
        std::make_unique<DescriptorWatch>(output_.get(), DescriptorWatch::Event::readable, [this] { readOutput(); });
    link->onExit([this](int) { fail(); });
    process_ = std::move(*link);
    pulse();
    return {};
}

// Each read takes all that the link has printed so far, as one chunk.
void CameraPipe::readOutput()
{
    const auto chunk = readSome(output_.get());
    if (!chunk)
        return;
    for (const CameraLinkOutput::Event event : replies_.read(*chunk)) {
        switch (event) {
        case CameraLinkOutput::Event::ready:
            ready_ = true;
            break;
        case CameraLinkOutput::Event::live:
            lastAvatarDrain_ = uptime();
            break;
        case CameraLinkOutput::Event::failed:
            outputWatch_->setEnabled(false);
            return fail();
        }
    }
}

void CameraPipe::pulse()
{
    send(packet(Webcam::PacketKind::heartbeat));
}

bool CameraPipe::submit(const QByteArray& frame, double captured, std::uint64_t generation)
{
    if (!ready_ || writing_ || !process_->isRunning())
        return false;
    auto header = encoder_.header(frame.size(), captured, generation, uptime());
    if (!header)
        return false;
    writing_ = true;
    send(std::move(*header), frame);
    return true;
}

void CameraPipe::send(QByteArray header, QByteArray pixels)
{
    if (!input_)
        return;
    const bool isFrame = !pixels.isEmpty();
    input_->queue.async([input = input_.get(), header = std::move(header),
                         pixels = std::move(pixels)] { return input->link.write(header, pixels); },
                        lifetime_.guard([this, isFrame](bool written) {
                            if (!written)
                                fail();
                            else if (isFrame)
                                writing_ = false;
                        }));
}

void CameraPipe::stop()
{
    if (std::exchange(closed_, true))
        return;
    ready_ = false;
    failed = nullptr;
    // Nobody reads the link's output from now on, so what it still prints must fail at once instead of filling the
    // pipe.
    outputWatch_.reset();
    output_.close();
    lifetime_.revoke();
    if (!process_)
        return;

    SerialQueue& queue = input_->queue;
    queue.async([input = std::move(input_)] { input->link.close(closeLimit); });
    std::move(*process_).retire(stopGrace);
}

} // namespace sollerin
