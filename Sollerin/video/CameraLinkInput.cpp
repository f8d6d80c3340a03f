#include "Sollerin/video/CameraLinkInput.h"

#include "webcam_shared/Webcam.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>

namespace sollerin {
namespace {

// The most that an ordinary user may ask for. A frame then crosses in four turns instead of sixty. The lending of
// pixels below relies on a frame being larger than the pipe.
constexpr int pipeBytes = 1 << 20;
static_assert(pipeBytes < Webcam::bytes);
constexpr auto drainPoll = 2ms;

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

QByteArray packet(Webcam::PacketKind kind)
{
    return QByteArray(1, std::to_underlying(kind));
}

} // namespace

CameraLinkInput::CameraLinkInput(FileDescriptor pipe)
    : pipe_(std::move(pipe))
{
    fcntl(pipe_.get(), F_SETPIPE_SZ, pipeBytes);
}

bool CameraLinkInput::write(const QByteArray& header, const QByteArray& pixels)
{
    if (!lent_.empty() && isDrained(pipe_.get()))
        lent_.clear();
    if (!writeAll(pipe_.get(), header))
        return false;
    if (pixels.isEmpty())
        return true;
    // A write that failed may leave a part of the frame in the pipe, behind a part of the one before.
    if (!lendAll(pipe_.get(), pixels)) {
        lent_.push_back(pixels);
        return false;
    }
    // The pipe cannot hold a whole frame, so all of those lent before have been read by now.
    lent_ = {pixels};
    return true;
}

void CameraLinkInput::close(Seconds limit)
{
    writeAll(pipe_.get(), packet(Webcam::PacketKind::stop));
    for (const Deadline deadline(limit); !isDrained(pipe_.get()) && !deadline.hasPassed();)
        std::this_thread::sleep_for(drainPoll);
}

} // namespace sollerin
