/*
 * Opens a core connection to PipeWire, served by a loop thread of its own, and lets other threads
 * wait for the server's answers. Both ways of opening lead to one routine that builds loop,
 * context and core in that order, and the destructor takes them down in reverse once the thread
 * has stopped. Event callbacks on the loop thread update the shared state under its mutex and wake
 * whoever waits in a round trip.
 */
#include "platform/audio/PipeWireConnection.h"

#include "platform/audio/Scheduling.h"

#include <pipewire/pipewire.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

#include <pthread.h>

namespace sollerin {

struct PipeWireConnection::State {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_core_events events{};
    spa_hook listener{};
    std::atomic<bool> alive = true;

    // Guards `awaited` and pairs with `answered`. It is separate from the loop's own lock, and
    // where both are held the loop's lock is taken first.
    std::mutex mutex;
    std::condition_variable answered;
    std::set<int> awaited;

    void onDone(int sequence)
    {
        const std::lock_guard lock(mutex);
        awaited.erase(sequence);
        answered.notify_all();
    }

    void onHangUp()
    {
        // `alive` is atomic, yet it changes under the mutex: otherwise a waiter could test it,
        // miss the notification just before falling asleep, and sleep until its limit.
        const std::lock_guard lock(mutex);
        alive = false;
        answered.notify_all();
    }
};

PipeWireConnection::Lock::Lock(const PipeWireConnection& connection)
    : loop_(connection.loop())
{
    pw_thread_loop_lock(loop_);
}

PipeWireConnection::Lock::~Lock()
{
    pw_thread_loop_unlock(loop_);
}

PipeWireConnection::PipeWireConnection()
    : state_(std::make_unique<State>())
{
}

std::shared_ptr<PipeWireConnection> PipeWireConnection::create()
{
    return connect(-1);
}

std::shared_ptr<PipeWireConnection> PipeWireConnection::adopt(int socket)
{
    // A negative number must stop here, because `connect` reads it as a request to open a new
    // connection.
    return socket < 0 ? nullptr : connect(socket);
}

std::shared_ptr<PipeWireConnection> PipeWireConnection::connect(int socket)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });

    // Owned from the start, so that each early return below runs the destructor, which skips
    // whatever is still null.
    std::shared_ptr<PipeWireConnection> connection(new PipeWireConnection);
    State& state = *connection->state_;
    state.loop = pw_thread_loop_new("pipewire", nullptr);
    if (!state.loop)
        return nullptr;

    // This configuration asks the desktop for real-time priority for the thread that moves samples.
    state.context = pw_context_new(pw_thread_loop_get_loop(state.loop),
                                   pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (!state.context)
        return nullptr;

    // Later versions of PipeWire name that thread themselves.
    pw_data_loop* const cycles = pw_context_get_data_loop(state.context);
    pthread_setname_np(pthread_t(pw_data_loop_get_thread(cycles)), "pw-data-loop");

    state.core = socket < 0 ? pw_context_connect(state.context, nullptr, 0)
                            : pw_context_connect_fd(state.context, socket, nullptr, 0);
    if (!state.core)
        return nullptr;

    state.events.version = PW_VERSION_CORE_EVENTS;
    state.events.done = [](void* data, uint32_t id, int sequence) {
        if (id == PW_ID_CORE)
            static_cast<State*>(data)->onDone(sequence);
    };
    state.events.error = [](void* data, uint32_t id, int, int result, const char*) {
        if (id == PW_ID_CORE && result == -EPIPE)
            static_cast<State*>(data)->onHangUp();
    };
    // Added before the thread starts, so no event can slip past. The listener keeps the addresses
    // of `events` and `state`, which stay put because State lives on the heap.
    pw_core_add_listener(state.core, &state.listener, &state.events, &state);

    if (pw_thread_loop_start(state.loop) < 0)
        return nullptr;
    const auto onItsThread = [](spa_loop*, bool, uint32_t, const void*, size_t, void*) {
        preferPromptWaking();
        return 0;
    };
    // `preferPromptWaking` acts on the thread that calls it, so each loop is asked to run it on
    // its own thread.
    pw_loop_invoke(pw_thread_loop_get_loop(state.loop), onItsThread, 0, nullptr, 0, false, nullptr);
    pw_loop_invoke(pw_data_loop_get_loop(cycles), onItsThread, 0, nullptr, 0, false, nullptr);
    return connection;
}

PipeWireConnection::~PipeWireConnection()
{
    // Stopping waits for the thread to end, so no callback can touch the state during the steps
    // below. The caller must not hold a Lock here.
    if (state_->loop)
        pw_thread_loop_stop(state_->loop);
    if (state_->core) {
        spa_hook_remove(&state_->listener);
        pw_core_disconnect(state_->core);
    }
    if (state_->context)
        pw_context_destroy(state_->context);
    if (state_->loop)
        pw_thread_loop_destroy(state_->loop);
}

pw_thread_loop* PipeWireConnection::loop() const
{
    return state_->loop;
}

pw_context* PipeWireConnection::context() const
{
    return state_->context;
}

pw_core* PipeWireConnection::core() const
{
    return state_->core;
}

bool PipeWireConnection::alive() const
{
    return state_->alive;
}

bool PipeWireConnection::roundTrip(std::chrono::milliseconds limit)
{
    int sequence = 0;
    {
        // Held until the sequence is recorded. If the answer were handled first, `onDone` would
        // find nothing to erase and the wait would run to its limit. It is released before the
        // wait, since the loop thread needs it to deliver the answer.
        const Lock loopLock(*this);
        sequence = pw_core_sync(state_->core, PW_ID_CORE, 0);
        if (sequence < 0)
            return false;
        const std::lock_guard lock(state_->mutex);
        state_->awaited.insert(sequence);
    }

    std::unique_lock lock(state_->mutex);
    state_->answered.wait_for(lock, limit, [&] { return !state_->alive || !state_->awaited.contains(sequence); });
    // Only `onDone` removes the number earlier, so finding it still here means a timeout or a
    // hang-up, and the result is false.
    return state_->awaited.erase(sequence) == 0;
}

} // namespace sollerin
