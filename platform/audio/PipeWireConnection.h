#pragma once

#include <chrono>
#include <memory>

struct pw_context;
struct pw_core;
struct pw_thread_loop;

namespace sollerin {

// One client connection to PipeWire with the thread that serves it. PipeWire's events arrive on that thread, and every
// other thread must hold a Lock around any call that touches the connection's objects.
class PipeWireConnection {
public:
    class Lock {
    public:
        explicit Lock(const PipeWireConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pw_thread_loop* loop_;
    };

    // Null when no server answers.
    static std::shared_ptr<PipeWireConnection> create();
    // Takes over a socket that is already connected to the server.
    static std::shared_ptr<PipeWireConnection> adopt(int socket);
    ~PipeWireConnection();

    pw_thread_loop* loop() const;
    pw_context* context() const;
    pw_core* core() const;

    // False for good once the server has gone.
    bool alive() const;

    // Waits until the server has answered everything sent so far. Not for the connection's thread, nor under a Lock.
    bool roundTrip(std::chrono::milliseconds limit = std::chrono::seconds(3));

private:
    struct State;
    static std::shared_ptr<PipeWireConnection> connect(int socket);
    PipeWireConnection();

    std::unique_ptr<State> state_;
};

} // namespace sollerin
