/*
 * Publishes a camera node in PipeWire and drives it one frame at a time. Once connected, the
 * stream is told the agreed format, answers with the buffers it needs and is then given them. From
 * there `publish` copies pixels into a free buffer, while `publishShared` queues the buffer that
 * stands for a frame already in shared memory. Both end by triggering a cycle. The state and the
 * arrival count are atomic because they are also read without the connection's lock; stream calls
 * made from outside the callbacks hold it.
 */
#include "platform/video/VideoSource.h"

#include "platform/audio/PipeWireConnection.h"

#include <atomic>
#include <cstring>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

namespace sollerin {
namespace {

constexpr int bytesPerPixel = 4;
constexpr int preferredBuffers = 4;
constexpr int minBuffers = 2;
constexpr int maxBuffers = 16;

// Builds stream parameters, which stay valid while it lives.
class Parameters {
public:
    // The builder writes into `memory_`, one parameter after another, so a returned pointer points
    // into this object and ends with it.
    Parameters() { spa_pod_builder_init(&builder_, memory_, sizeof memory_); }

    const spa_pod* format(const VideoSource::Description& description)
    {
        spa_video_info_raw info{.format = SPA_VIDEO_FORMAT_BGRA};
        info.size = {static_cast<uint32_t>(description.size.width()), static_cast<uint32_t>(description.size.height())};
        // The rate is a fraction: 30 frames per second becomes 30/1.
        info.framerate = {static_cast<uint32_t>(description.framesPerSecond), 1};
        return spa_format_video_raw_build(&builder_, SPA_PARAM_EnumFormat, &info);
    }

    const spa_pod* buffers(int stride, int rows)
    {
        // The consumer may settle on 2 to 16 buffers, with 4 suggested. At 1280 by 720 the stride
        // is 5120 and each buffer takes 3,686,400 bytes.
        return static_cast<spa_pod*>(spa_pod_builder_add_object(
            &builder_, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(preferredBuffers, minBuffers, maxBuffers), SPA_PARAM_BUFFERS_blocks,
            SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * rows), SPA_PARAM_BUFFERS_stride,
            SPA_POD_Int(stride)));
    }

    // One buffer for each shared frame, in memory that we bring.
    const spa_pod* sharedBuffers(int stride, int rows, std::size_t frames)
    {
        // The count is fixed rather than a range, because each buffer is tied to one frame. The
        // data type is a set of bits, one for each accepted kind of memory.
        return static_cast<spa_pod*>(spa_pod_builder_add_object(
            &builder_, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_Int(static_cast<int>(frames)), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(stride * rows), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
    }

    const spa_pod* header()
    {
        return static_cast<spa_pod*>(spa_pod_builder_add_object(
            &builder_, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    }

private:
    std::uint8_t memory_[1024];
    spa_pod_builder builder_;
};

} // namespace

// The first four members are filled by position in `create`, so their order matters. `shared` must
// also stand before the two vectors that take their size from it.
struct VideoSource::Stream {
    std::shared_ptr<PipeWireConnection> connection;
    int stride;
    int rows;
    std::vector<SharedFrame> shared;
    // For each shared frame, the buffer that PipeWire made of it, and whether that buffer is ours to send.
    std::vector<pw_buffer*> buffers = std::vector<pw_buffer*>(shared.size());
    // Starts out all false: a frame can be sent only after PipeWire has made a buffer for it and
    // that buffer has been dequeued.
    std::vector<bool> idle = std::vector<bool>(shared.size());
    // Stays null until `connect` has made the stream.
    pw_stream* handle = nullptr;
    spa_hook listener{};
    std::atomic<pw_stream_state> state = PW_STREAM_STATE_CONNECTING;
    // Counted after the state is set, so that a count that includes an arrival never comes with the state before it.
    std::atomic<std::uint64_t> arrivals = 0;
    // Numbers the frame headers; changed only under the connection's lock.
    std::uint64_t sequence = 0;

    // Without a handle there may be no connection either, so the lock is not tried. The listener
    // goes first, so that destroying the stream does not call back into this object. The
    // connection is a member and therefore still there while this body runs.
    ~Stream()
    {
        if (!handle)
            return;
        const PipeWireConnection::Lock lock(*connection);
        spa_hook_remove(&listener);
        pw_stream_destroy(handle);
    }

    bool connect(const Description& description)
    {
        pw_properties* properties = pw_properties_new(
            PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_ROLE, "Camera",
            PW_KEY_NODE_VIRTUAL, "true", PW_KEY_NODE_NAME, qUtf8Printable(description.identifier),
            PW_KEY_NODE_DESCRIPTION, qUtf8Printable(description.title), nullptr);
        // Locking megabytes of frames into memory would hold up the threads of this process that move sound.
        pw_properties_set(properties, "mem.allow-mlock", "false");
        // Set last, so a property of the description replaces a default of the same name.
        // `pw_stream_new` takes ownership of the whole set.
        for (const auto& [key, value] : description.properties)
            pw_properties_set(properties, qUtf8Printable(key), qUtf8Printable(value));

        // The listener keeps a pointer to this table, so it has to outlive the call.
        static constexpr pw_stream_events events{.version = PW_VERSION_STREAM_EVENTS,
                                                 .state_changed = stateChanged,
                                                 .param_changed = parameterChanged,
                                                 .add_buffer = addBuffer,
                                                 .remove_buffer = removeBuffer};
        const PipeWireConnection::Lock lock(*connection);
        handle = pw_stream_new(connection->core(), qUtf8Printable(description.title), properties);
        if (!handle)
            return false;
        // Added before connecting, so that the first state and format changes are not missed.
        pw_stream_add_listener(handle, &listener, &events, this);

        Parameters parameters;
        const spa_pod* format = parameters.format(description);
        // As the driver of its graph, the camera moves a frame exactly when it is given one.
        const auto flags = static_cast<pw_stream_flags>(
            PW_STREAM_FLAG_DRIVER | (shared.empty() ? PW_STREAM_FLAG_MAP_BUFFERS : PW_STREAM_FLAG_ALLOC_BUFFERS));
        // One format is offered, so there is nothing to choose. Flags differ by mode: mapped
        // buffers give `fill` an address to write to, while with shared frames `addBuffer`
        // supplies the memory.
        return pw_stream_connect(handle, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, &format, 1) >= 0;
    }

    void fill(spa_buffer& buffer, QByteArrayView pixels, std::uint64_t time)
    {
        spa_data& data = buffer.datas[0];
        // A buffer that is not mapped or is too small goes out with size 0 instead of part of a
        // picture. It still has to be queued, or it would be lost to the stream.
        const bool fits = data.data && data.maxsize >= pixels.size();
        if (fits)
            std::memcpy(data.data, pixels.data(), static_cast<std::size_t>(pixels.size()));
        stamp(buffer, fits ? static_cast<uint32_t>(pixels.size()) : 0, time);
    }

    // The offset is 0 even for a shared frame, whose place in its file is already in `mapoffset`.
    // The header is present only if it was negotiated, and the sequence number moves on only when
    // one is written.
    void stamp(spa_buffer& buffer, uint32_t size, std::uint64_t time)
    {
        *buffer.datas[0].chunk = {.offset = 0, .size = size, .stride = stride};
        if (void* header = spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)))
            *static_cast<spa_meta_header*>(header) = {.pts = static_cast<std::int64_t>(time), .seq = sequence++};
    }

    // Takes back what the consumers are done with. Under the connection's lock.
    void collectIdle()
    {
        // Dequeues until nothing is left. A buffer without a frame is taken out here too and not
        // queued again, which is how surplus buffers stay unsent.
        while (pw_buffer* buffer = pw_stream_dequeue_buffer(handle)) {
            if (const auto frame = frameOf(buffer))
                idle[*frame] = true;
        }
    }

    std::optional<std::size_t> frameOf(const pw_buffer* buffer) const
    {
        const auto found = std::ranges::find(buffers, buffer);
        if (found == buffers.end())
            return std::nullopt;
        return static_cast<std::size_t>(found - buffers.begin());
    }

    // A buffer beyond the shared frames gets the first frame's memory, but it is never sent.
    static void addBuffer(void* self, pw_buffer* buffer)
    {
        auto& stream = *static_cast<Stream*>(self);
        // When copying, PipeWire's own memory is left as it is.
        if (stream.shared.empty() || buffer->buffer->n_datas < 1)
            return;
        // The first empty slot decides the frame: with slots 0 and 2 taken, the new buffer stands
        // for frame 1. Slots emptied by `removeBuffer` are filled again this way after a
        // renegotiation.
        const auto free = std::ranges::find(stream.buffers, nullptr);
        const auto frame = static_cast<std::size_t>(free - stream.buffers.begin());
        const SharedFrame& memory = stream.shared[free == stream.buffers.end() ? 0 : frame];
        // The whole description is replaced except the chunk, which belongs to PipeWire and has to
        // be carried over.
        buffer->buffer->datas[0] = {.type = SPA_DATA_MemFd,
                                    .flags = SPA_DATA_FLAG_READABLE,
                                    .fd = memory.descriptor,
                                    .mapoffset = static_cast<uint32_t>(memory.offset),
                                    .maxsize = static_cast<uint32_t>(stream.stride * stream.rows),
                                    .data = const_cast<char*>(memory.pixels),
                                    .chunk = buffer->buffer->datas[0].chunk};
        if (free != stream.buffers.end())
            *free = buffer;
    }

    static void removeBuffer(void* self, pw_buffer* buffer)
    {
        auto& stream = *static_cast<Stream*>(self);
        // Both entries must be cleared together: an idle flag left on an empty slot would make
        // `publishShared` queue a null buffer.
        if (const auto frame = stream.frameOf(buffer)) {
            stream.buffers[*frame] = nullptr;
            stream.idle[*frame] = false;
        }
    }

    static void stateChanged(void* self, pw_stream_state old, pw_stream_state state, const char*)
    {
        auto& stream = *static_cast<Stream*>(self);
        stream.state = state;
        // Only the step into streaming counts. Going from paused to streaming, back to paused and
        // to streaming again makes two arrivals.
        if (state == PW_STREAM_STATE_STREAMING && old != PW_STREAM_STATE_STREAMING)
            ++stream.arrivals;
    }

    static void parameterChanged(void* self, uint32_t id, const spa_pod* value)
    {
        // A null value means that the format was withdrawn, which needs no answer.
        if (id != SPA_PARAM_Format || !value)
            return;
        const auto& stream = *static_cast<Stream*>(self);
        Parameters parameters;
        // Now that the format is settled, asks for buffers that hold exactly one frame, and for a
        // header to carry time and sequence.
        const spa_pod* needs[] = {stream.shared.empty()
                                      ? parameters.buffers(stream.stride, stream.rows)
                                      : parameters.sharedBuffers(stream.stride, stream.rows, stream.shared.size()),
                                  parameters.header()};
        pw_stream_update_params(stream.handle, needs, std::size(needs));
    }
};

bool VideoSource::serverAnswers()
{
    // The connection made for the test is dropped at once.
    return PipeWireConnection::create() != nullptr;
}

std::unique_ptr<VideoSource> VideoSource::create(const Description& description, std::vector<SharedFrame> shared)
{
    auto stream = std::make_unique<Stream>(PipeWireConnection::create(), description.size.width() * bytesPerPixel,
                                           description.size.height(), std::move(shared));
    // The order matters: without a connection the other two steps must not run. On failure the
    // stream is destroyed here, and its destructor copes with a handle that was never made.
    if (!stream->connection || !stream->connect(description) || !stream->connection->roundTrip())
        return nullptr;
    return std::unique_ptr<VideoSource>(new VideoSource(std::move(stream)));
}

VideoSource::VideoSource(std::unique_ptr<Stream> stream)
    : stream_(std::move(stream))
{
}
VideoSource::~VideoSource() = default;

bool VideoSource::isAlive() const
{
    // A new stream starts out as connecting, which already counts as alive.
    return stream_->connection->alive() && stream_->state != PW_STREAM_STATE_UNCONNECTED;
}

bool VideoSource::hasConsumers() const
{
    return isAlive() && stream_->state == PW_STREAM_STATE_STREAMING;
}

VideoSource::Consumers VideoSource::consumers() const
{
    // The count is read first: an arrival after it shows as a consumer that is present, never as one that left.
    const std::uint64_t arrivals = stream_->arrivals;
    return {arrivals, hasConsumers()};
}

// The result tells whether the server is there, not whether the frame arrived: with no free buffer
// the frame is dropped and the answer is still true.
bool VideoSource::publish(QByteArrayView pixels, std::uint64_t uptimeNanoseconds)
{
    const PipeWireConnection::Lock lock(*stream_->connection);
    if (!hasConsumers())
        return isAlive();
    if (pw_buffer* buffer = pw_stream_dequeue_buffer(stream_->handle)) {
        stream_->fill(*buffer->buffer, pixels, uptimeNanoseconds);
        pw_stream_queue_buffer(stream_->handle, buffer);
    }
    // A cycle is also what brings used buffers back.
    pw_stream_trigger_process(stream_->handle);
    return true;
}

VideoSource::Delivery VideoSource::publishShared(std::optional<std::size_t> frame, std::uint64_t uptimeNanoseconds)
{
    const PipeWireConnection::Lock lock(*stream_->connection);
    if (!hasConsumers())
        return isAlive() ? Delivery::unwatched : Delivery::serverGone;
    // Comes before the test below, so that a frame returned since the last call can go out again
    // now.
    stream_->collectIdle();
    // No frame, an index out of range and a frame still in use all end as `held`. An idle frame is
    // sure to have a buffer, since both are cleared together.
    const bool sendable = frame && *frame < stream_->idle.size() && stream_->idle[*frame];
    if (sendable) {
        // Cleared before queueing: from here on the frame belongs to the consumers until
        // `collectIdle` sees its buffer again.
        stream_->idle[*frame] = false;
        pw_buffer* buffer = stream_->buffers[*frame];
        stream_->stamp(*buffer->buffer, static_cast<uint32_t>(stream_->stride * stream_->rows), uptimeNanoseconds);
        pw_stream_queue_buffer(stream_->handle, buffer);
    }
    pw_stream_trigger_process(stream_->handle);
    return sendable ? Delivery::sent : Delivery::held;
}

bool VideoSource::isLent(std::size_t frame)
{
    const PipeWireConnection::Lock lock(*stream_->connection);
    stream_->collectIdle();
    // A frame without a buffer is not lent, and neither is an index out of range. One whose buffer
    // has not yet been dequeued counts as lent, even before it was first sent.
    return frame < stream_->buffers.size() && stream_->buffers[frame] && !stream_->idle[frame];
}

} // namespace sollerin
