/*
 * Moves blocks of interleaved float samples between a callback and a PipeWire stream, which is
 * either pinned to an existing device or published as a virtual one. Both factories fill a State
 * and call its connect, which registers the handlers and opens the stream under the connection's
 * lock. From then on the real-time thread runs cycle, which takes a buffer, views it as a span,
 * hands that through deliver to the callback and queues the buffer again. Loss of the stream or
 * its device leads to end(), which reports it once. The owner, the connection's thread and the
 * real-time thread share the State, hence its atomics.
 */
#include "platform/audio/AudioStream.h"

#include "platform/audio/AudioServer.h"
#include "platform/audio/PipeWireConnection.h"
#include "platform/audio/ServerObjects.h"
#include "platform/audio/StreamClock.h"

#include <pipewire/pipewire.h>
#include <spa/node/io.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace sollerin {
namespace {

using namespace std::chrono_literals;

// The server links a new stream one channel after another and starts it with the first, so a player waits for the rest.
constexpr std::chrono::nanoseconds linkingTime = 30ms;

// `channels` must lie between 1 and SPA_AUDIO_MAX_CHANNELS, the length of the position array. A
// single channel is labelled MONO; otherwise the first two become FL and FR and the rest keep
// their numbered labels, so four channels give FL, FR, AUX2, AUX3.
spa_audio_info_raw floatFormat(int rate, int channels)
{
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32;
    format.rate = uint32_t(rate);
    format.channels = uint32_t(channels);
    for (uint32_t channel = 0; channel < format.channels; ++channel)
        format.position[channel] = SPA_AUDIO_CHANNEL_AUX0 + channel;
    format.position[0] = channels == 1 ? SPA_AUDIO_CHANNEL_MONO : SPA_AUDIO_CHANNEL_FL;
    if (channels > 1)
        format.position[1] = SPA_AUDIO_CHANNEL_FR;
    return format;
}

} // namespace

struct AudioStream::State {
    std::shared_ptr<AudioServer> server;
    Process process;
    std::function<void()> onEnded;
    // True when this process supplies the samples, which holds for an opened output and also for a
    // published microphone.
    bool plays = false;
    int rate = 0;
    int channels = 0;
    bool waitsForLinks = false;

    pw_stream* stream = nullptr;
    spa_hook listener{};
    // Written by io_changed and read in the real-time cycle. While it is null, deliver skips the
    // block.
    std::atomic<const spa_io_position*> position = nullptr;
    std::atomic<bool> ended = false;
    // Set only for a stream that makes its own links. Its listener holds a bare pointer to this
    // State, so the destructor resets it first.
    std::unique_ptr<AudioWatch> linker = {};
    std::vector<pw_proxy*> links = {};

    // Only the real-time thread touches these.
    StreamClock clock = {};
    // Server time in nanoseconds of the first block that reached deliver with a position and
    // samples; linkingTime counts from here.
    std::optional<std::uint64_t> firstCycleAt = {};

    bool connect(pw_properties* properties, const QString& name, int flags, int cycleFrames = longCycleFrames)
    {
        // PipeWire keeps a pointer to this table and does not copy it, so the table has to outlive
        // the stream.
        static const pw_stream_events events = [] {
            pw_stream_events events{};
            events.version = PW_VERSION_STREAM_EVENTS;
            events.state_changed = [](void* data, pw_stream_state, pw_stream_state now, const char*) {
                if (now == PW_STREAM_STATE_ERROR || now == PW_STREAM_STATE_UNCONNECTED)
                    static_cast<State*>(data)->end();
            };
            events.io_changed = [](void* data, uint32_t id, void* area, uint32_t) {
                if (id == SPA_IO_Position)
                    static_cast<State*>(data)->position = static_cast<spa_io_position*>(area);
            };
            events.process = [](void* data) { static_cast<State*>(data)->cycle(); };
            return events;
        }();

        pw_properties_set(properties, PW_KEY_MEDIA_TYPE, "Audio");
        // The fraction is a time in seconds, whatever the stream's own rate: 2048/48000 asks for
        // about 43 ms, 512/48000 for about 11 ms.
        pw_properties_setf(properties, PW_KEY_NODE_LATENCY, "%d/48000", cycleFrames);
        // A volume or a target that the session manager remembers from another day must not apply.
        pw_properties_set(properties, "state.restore-props", "false");
        pw_properties_set(properties, "state.restore-target", "false");

        const PipeWireConnection::Lock lock(*server->connection());
        // pw_stream_new takes ownership of the properties, so nothing here frees them.
        stream = pw_stream_new(server->connection()->core(), qUtf8Printable(name), properties);
        if (!stream)
            return false;
        pw_stream_add_listener(stream, &listener, &events, this);

        // The format is built in this stack storage and `parameter` points into it, so it has to
        // last until pw_stream_connect returns.
        std::array<uint8_t, 1024> storage;
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, storage.data(), storage.size());
        spa_audio_info_raw format = floatFormat(rate, channels);
        const spa_pod* parameter = spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format);
        return pw_stream_connect(stream, plays ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, PW_ID_ANY,
                                 pw_stream_flags(flags | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS),
                                 &parameter, 1) >= 0;
    }

    ~State()
    {
        // Without a stream, connect got no further, so there are no links and no watch to take
        // down.
        if (!stream)
            return;
        const PipeWireConnection::Lock lock(*server->connection());
        // Set before the stream is destroyed, because its change to unconnected would otherwise
        // reach onEnded through end(). It also keeps deliver from calling process again.
        ended = true;
        // The watch goes before the links, so that no change of the graph can make new ones while
        // these are destroyed.
        linker.reset();
        std::ranges::for_each(links, pw_proxy_destroy);
        pw_stream_destroy(stream);
    }

    // The session manager never routes playback into a microphone, so such a stream makes its own links.
    void linkByHand(const AudioGraph& graph, AudioDeviceId device)
    {
        if (!graph.device(device))
            return end();
        if (!links.empty())
            return;
        // Links are made for the whole set of channels or not at all. If a stereo stream has only
        // one pair so far, nothing happens here and the next change of the graph tries again.
        const auto pairs = server->objects().portLinks(pw_stream_get_node_id(stream), device);
        if (std::ssize(pairs) != channels)
            return;

        for (const auto& [from, to] : pairs) {
            pw_properties* ends = pw_properties_new(nullptr, nullptr);
            pw_properties_setf(ends, PW_KEY_LINK_OUTPUT_PORT, "%u", from);
            pw_properties_setf(ends, PW_KEY_LINK_INPUT_PORT, "%u", to);
            if (void* link = pw_core_create_object(server->connection()->core(), "link-factory", PW_TYPE_INTERFACE_Link,
                                                   PW_VERSION_LINK, &ends->dict, 0))
                links.push_back(static_cast<pw_proxy*>(link));
            // pw_core_create_object only reads the dictionary, so the properties still belong to
            // this loop.
            pw_properties_free(ends);
        }
    }

    void end()
    {
        // The exchange lets only the first caller through, so onEnded runs at most once even if a
        // state change and a vanished device both report the end.
        if (!ended.exchange(true) && onEnded)
            onEnded();
    }

    void cycle()
    {
        // Playback fills one buffer per cycle. Recording goes on until no buffer is waiting, so
        // that blocks do not pile up.
        while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream)) {
            if (buffer->buffer->datas[0].data)
                deliver(plays ? prepareOutput(*buffer) : recorded(*buffer));
            // The buffer goes back even if it had no data or process was skipped; a buffer that is
            // kept would be lost to the stream.
            pw_stream_queue_buffer(stream, buffer);
            if (plays)
                return;
        }
    }

    std::span<float> prepareOutput(const pw_buffer& buffer) const
    {
        const spa_data& data = buffer.buffer->datas[0];
        const auto stride = uint32_t(sizeof(float)) * uint32_t(channels);
        // The request is cut to what the buffer holds. In stereo the stride is 8 bytes, so a
        // maxsize of 16384 allows 2048 frames even if 3000 are requested.
        const auto frames = uint32_t(std::min<std::uint64_t>(buffer.requested, data.maxsize / stride));
        *data.chunk = {0, frames * stride, int32_t(stride), 0};
        const std::span samples(static_cast<float*>(data.data), std::size_t(frames) * std::size_t(channels));
        // Whenever deliver returns early, this silence is what gets played.
        std::ranges::fill(samples, 0.0F);
        return samples;
    }

    static std::span<float> recorded(const pw_buffer& buffer)
    {
        const spa_data& data = buffer.buffer->datas[0];
        // Offset and size are cut to the mapped memory. With a maxsize of 4096, an offset of 4000
        // and a size of 200 leave 96 bytes, which are 24 floats.
        const uint32_t offset = std::min(data.chunk->offset, data.maxsize);
        const uint32_t size = std::min(data.chunk->size, data.maxsize - offset);
        return {static_cast<float*>(data.data) + offset / sizeof(float), size / sizeof(float)};
    }

    void deliver(std::span<float> samples)
    {
        const spa_io_position* io = position;
        if (!io || samples.empty() || ended)
            return;
        const spa_io_clock& server = io->clock;
        if (!firstCycleAt)
            firstCycleAt = server.nsec;
        // For the first 30 ms of server time the prepared silence is played, so the callback's
        // opening samples are not lost on channels still without a link. The stream's clock is not
        // advanced for these blocks.
        if (waitsForLinks && server.nsec < *firstCycleAt + std::uint64_t(linkingTime.count()))
            return;

        AudioCycle block{samples, channels, 0};
        block.sampleTime = clock.advance({server.id, server.position, server.duration, server.rate.denom, server.nsec},
                                         std::int64_t(block.frames()), rate);
        process(block);
    }
};

AudioStream::AudioStream(std::unique_ptr<State> state)
    : state_(std::move(state))
{
}

AudioStream::~AudioStream() = default;

std::unique_ptr<AudioStream> AudioStream::open(const Options& options, Process process)
{
    const auto server = AudioServer::shared();
    // `device` comes from this graph and is still read when byHand is decided, so the graph is
    // held until then.
    const auto graph = audioGraph();
    const AudioDevice* device = graph->device(options.device);
    if (!server || !device || options.rate < 1 || options.channels < 1 ||
        options.channels > int(SPA_AUDIO_MAX_CHANNELS))
        return nullptr;

    std::unique_ptr<State> state(new State{.server = server,
                                           .process = std::move(process),
                                           .onEnded = options.ended,
                                           .plays = options.direction == AudioDirection::output,
                                           .rate = options.rate,
                                           .channels = options.channels,
                                           .waitsForLinks = options.direction == AudioDirection::output});
    pw_properties* properties = pw_properties_new(PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
    pw_properties_setf(properties, PW_KEY_TARGET_OBJECT, "%u", options.device);
    pw_properties_set(properties, PW_KEY_STREAM_DONT_REMIX, options.remix ? "false" : "true");
    // One lock for both steps: in between, the connection's thread would be busy with the server's answers.
    const PipeWireConnection::Lock lock(*server->connection());
    // Only playback into a microphone links itself; in that case AUTOCONNECT is left out.
    const bool byHand = state->plays && device->microphoneOnly;
    // connect takes the connection's lock again on this thread, so that lock has to be recursive.
    if (!state->connect(properties, options.name, byHand ? PW_STREAM_FLAG_NONE : PW_STREAM_FLAG_AUTOCONNECT,
                        options.cycleFrames))
        return nullptr;
    if (byHand) {
        // Made after connect, because linkByHand asks the stream for its node id and the watch
        // calls it once immediately.
        state->linker =
            std::make_unique<AudioWatch>(server, [stream = state.get(), id = options.device](
                                                     const AudioGraph& changed) { stream->linkByHand(changed, id); });
    }
    return std::unique_ptr<AudioStream>(new AudioStream(std::move(state)));
}

std::unique_ptr<AudioStream> AudioStream::publish(const Publication& publication, Process process)
{
    const auto server = AudioServer::shared();
    if (!server)
        return nullptr;

    // The direction is turned round here: a device that others record from is a stream that plays.
    const bool microphone = publication.direction == AudioDirection::input;
    std::unique_ptr<State> state(new State{.server = server,
                                           .process = std::move(process),
                                           .onEnded = publication.ended,
                                           .plays = microphone,
                                           .rate = publication.rate,
                                           .channels = publication.channels});
    // A session priority of 0 ranks the device low when a default is chosen.
    pw_properties* properties = pw_properties_new(PW_KEY_NODE_VIRTUAL, "true", PW_KEY_PRIORITY_SESSION, "0", nullptr);
    pw_properties_set(properties, PW_KEY_MEDIA_CLASS, microphone ? "Audio/Source" : "Audio/Sink");
    pw_properties_set(properties, PW_KEY_NODE_NAME, qUtf8Printable(publication.uid));
    pw_properties_set(properties, PW_KEY_NODE_DESCRIPTION, qUtf8Printable(publication.name));
    pw_properties_setf(properties, PW_KEY_AUDIO_RATE, "%d", publication.rate);
    // There is no AUTOCONNECT, since other programs link to this device. waitsForLinks stays
    // false, so process gets blocks from the first usable cycle.
    if (!state->connect(properties, publication.name, PW_STREAM_FLAG_NONE))
        return nullptr;
    return std::unique_ptr<AudioStream>(new AudioStream(std::move(state)));
}

bool AudioStream::ended() const
{
    // The connection is asked as well, so a dead server counts even if no state change has set the
    // flag.
    return state_->ended || !state_->server->connection()->alive();
}

std::chrono::nanoseconds AudioStream::latency() const
{
    pw_time time{};
    if (pw_stream_get_time_n(state_->stream, &time, sizeof time) < 0 || time.rate.denom == 0 || time.delay < 0)
        return 0ns;
    // The delay is counted in units of time.rate. Multiplying first keeps the precision: 960 units
    // of 1/48000 s give 20,000,000 ns, or 20 ms.
    return std::chrono::nanoseconds(time.delay * SPA_NSEC_PER_SEC * time.rate.num / time.rate.denom);
}

} // namespace sollerin
