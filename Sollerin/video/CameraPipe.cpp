#include "Sollerin/video/CameraPipe.h"

#include "Sollerin/video/CameraService.h"
#include "Sollerin/video/DeviceInstallation.h"
#include "platform/system/Permissions.h"
#include "webcam_shared/Webcam.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>

namespace sollerin {
namespace {

constexpr qsizetype maxLineBytes = 5;
constexpr auto stopGrace = 400ms;
// The most that an ordinary user may ask for. A frame then crosses in four turns instead of sixty. The lending of
// pixels below relies on a frame being larger than the pipe.
constexpr int pipeBytes = 1 << 20;
static_assert(pipeBytes < Webcam::bytes);
constexpr auto drainPoll = 2ms;
// The link is ended 0.4 s after the stop byte, and that closes its end of the pipe.
constexpr auto closeLimit = 1s;

QByteArray packet(Webcam::PacketKind kind)
{
    return QByteArray(1, std::to_underlying(kind));
}

// Puts the pages of `pixels` into the pipe instead of copies of them, so the link reads them straight from our memory.
// They must not change until the link has read them.
bool lendAll(int pipe, QByteArrayView pixels)
{
    iovec rest{const_cast<char*>(pixels.data()), static_cast<std::size_t>(pixels.size())};
    while (rest.iov_len > 0) {
        const ssize_t count = vmsplice(pipe, &rest, 1, 0);
        if (count < 0 && errno != EINTR)
            return false;
        rest.iov_base = static_cast<char*>(rest.iov_base) + std::max<ssize_t>(count, 0);
        rest.iov_len -= static_cast<std::size_t>(std::max<ssize_t>(count, 0));
    }
    return true;
}

// Whether the link has read everything, or can no longer read anything.
bool isDrained(int pipe)
{
    int waiting = 0;
    pollfd reader{.fd = pipe, .events = 0, .revents = 0};
    return ioctl(pipe, FIONREAD, &waiting) != 0 || waiting == 0 || (poll(&reader, 1, 0) == 1 && reader.revents != 0);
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

    fcntl(link->input.get(), F_SETPIPE_SZ, pipeBytes);
    input_ = std::make_unique<Input>(std::move(link->input));
    output_ = std::make_unique<LineReader>(
        std::move(link->output), maxLineBytes, [this](const QByteArray& line) { read(line); },
        [this](LineReader::End) { fail(); });
    link->onExit([this](int) { fail(); });
    process_ = std::move(*link);
    pulse();
    return {};
}

void CameraPipe::read(const QByteArray& line)
{
    if (line == "READY" && !ready_)
        ready_ = true;
    else if (line == "LIVE" && ready_)
        lastAvatarDrain_ = uptime();
    else
        fail();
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

bool CameraPipe::Input::write(const QByteArray& header, const QByteArray& pixels)
{
    if (!lent.empty() && isDrained(pipe.get()))
        lent.clear();
    if (!writeAll(pipe.get(), header))
        return false;
    if (pixels.isEmpty())
        return true;
    // A write that failed may leave a part of the frame in the pipe, behind a part of the one before.
    if (!lendAll(pipe.get(), pixels)) {
        lent.push_back(pixels);
        return false;
    }
    // The pipe cannot hold a whole frame, so all of those lent before have been read by now.
    lent = {pixels};
    return true;
}

void CameraPipe::Input::close()
{
    writeAll(pipe.get(), packet(Webcam::PacketKind::stop));
    for (const Deadline deadline(closeLimit); !isDrained(pipe.get()) && !deadline.hasPassed();)
        std::this_thread::sleep_for(drainPoll);
}

void CameraPipe::send(QByteArray header, QByteArray pixels)
{
    if (!input_)
        return;
    const bool isFrame = !pixels.isEmpty();
    input_->queue.async([input = input_.get(), header = std::move(header),
                         pixels = std::move(pixels)] { return input->write(header, pixels); },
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
    output_.reset();
    lifetime_.revoke();
    if (!process_)
        return;

    SerialQueue& queue = input_->queue;
    queue.async([input = std::move(input_)] { input->close(); });
    std::move(*process_).retire(stopGrace);
}

} // namespace sollerin
