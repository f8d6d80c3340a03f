/*
 * Gives both ends of the sink stream their socket path, greeting and frame memory. The writer
 * creates a sealed memory file and passes on its descriptor; the reader checks seal and size on
 * that descriptor before it maps a read-only one. FrameMemory owns descriptor and mapping together
 * and frees both.
 */
#include "webcam_shared/SinkStream.h"

#include "platform/core/Folders.h"
#include "webcam_shared/Webcam.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace sollerin {
namespace {

constexpr off_t memoryBytes(std::size_t slots)
{
    return static_cast<off_t>(slots * Webcam::bytes);
}

// A descriptor of its own that can only read, so that whoever we pass it on to cannot write either.
FileDescriptor readOnly(const FileDescriptor& descriptor)
{
    // Opening the file again gives a new access mode; a duplicate would keep the old one.
    return FileDescriptor(::open(qPrintable(QString("/proc/self/fd/%1").arg(descriptor.get())), O_RDONLY | O_CLOEXEC));
}

} // namespace

QString sinkSocketPath()
{
    return folders::privateRuntime() + "/webcam.sink";
}

Json webcamDescription()
{
    return {{"uid", Webcam::uid},
            {"device", Webcam::deviceID},
            {"name", Webcam::name},
            {"transport", "virt"},
            {"creator", Webcam::extensionID},
            {"sink", {{"id", Webcam::sinkID}, {"name", "Sollerin™ App Feed"}}}};
}

void fillWithBlack(std::span<char> frame)
{
    // Stored little-endian as 00 00 00 FF: blue, green and red are zero, alpha is full.
    constexpr std::uint32_t opaqueBlack = 0xFF000000;
    std::fill_n(reinterpret_cast<std::uint32_t*>(frame.data()), frame.size() / 4, opaqueBlack);
}

std::unique_ptr<FrameMemory> FrameMemory::create(std::size_t slots)
{
    FileDescriptor descriptor(memfd_create("webcam-frames", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    // The size must be set first, because the grow seal forbids it afterwards.
    if (ftruncate(descriptor.get(), memoryBytes(slots)) != 0 ||
        fcntl(descriptor.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0)
        return nullptr;
    return map(std::move(descriptor), slots, PROT_READ | PROT_WRITE);
}

std::unique_ptr<FrameMemory> FrameMemory::open(FileDescriptor descriptor)
{
    const int seals = fcntl(descriptor.get(), F_GET_SEALS);
    // Without the shrink seal the sender could cut the file, and reading a mapped page past its
    // end raises SIGBUS. Nine slots make 9 × 3,686,400 = 33,177,600 bytes.
    if (seals < 0 || (seals & F_SEAL_SHRINK) == 0 || lseek(descriptor.get(), 0, SEEK_END) != memoryBytes(slotCount))
        return nullptr;
    return map(readOnly(descriptor), slotCount, PROT_READ);
}

std::unique_ptr<FrameMemory> FrameMemory::map(FileDescriptor descriptor, std::size_t slots, int protection)
{
    void* bytes = mmap(nullptr, memoryBytes(slots), protection, MAP_SHARED, descriptor.get(), 0);
    if (bytes == MAP_FAILED)
        return nullptr;
    return std::unique_ptr<FrameMemory>(new FrameMemory(std::move(descriptor), slots, static_cast<char*>(bytes)));
}

FrameMemory::FrameMemory(FileDescriptor descriptor, std::size_t slots, char* bytes)
    : descriptor_(std::move(descriptor))
    , slots_(slots)
    , bytes_(bytes)
{
}
FrameMemory::~FrameMemory()
{
    munmap(bytes_, memoryBytes(slots_));
}

std::span<char> FrameMemory::slot(std::size_t index) const
{
    // The index is not checked and must be below slots(). In memory from open, writing through the
    // span faults.
    return {bytes_ + index * Webcam::bytes, Webcam::bytes};
}

} // namespace sollerin
