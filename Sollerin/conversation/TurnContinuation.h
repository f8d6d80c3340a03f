#pragma once

#include "Sollerin/listening/LiveMicrophone.h"

namespace sollerin {

// The parts of a question while the microphone listens on: at most one is out with the bridge, and one that the user
// talked past is retiring until the bridge confirms its withdrawal.
class TurnContinuation {
public:
    using Boundary = LiveMicrophone::Endpoint;

    enum class Settle { listenOn, stop };

    void begin();
    void clear();

    // The boundary to recognise now, if any. One that arrives while a part is retiring waits for `acknowledged`.
    std::optional<Boundary> endpoint(const Boundary& boundary);
    // The number of the part to withdraw now that the user speaks again, if one is out.
    std::optional<std::int64_t> resumeSpeech();
    // The boundary that waited for this withdrawal, if any.
    std::optional<Boundary> acknowledged(std::int64_t sequence);
    // Settles the part that is out, provided that the microphone finds its boundary quiet.
    bool resolve(std::uint64_t token, Settle settle, const std::function<bool(std::uint64_t)>& ifQuiet);

    bool listening() const { return listening_; }
    bool pending() const { return token_ || retiring_ || next_; }
    std::optional<std::int64_t> retiring() const { return retiring_; }
    // The boundary of the part that is out.
    std::optional<std::uint64_t> token() const { return token_; }
    // How many parts have been sent, which is also the number of the last one.
    std::int64_t sequence() const { return sequence_; }

private:
    Boundary sendOut(Boundary boundary);

    bool listening_ = false;
    std::optional<std::int64_t> retiring_;
    std::optional<std::uint64_t> token_;
    std::int64_t sequence_ = 0;
    std::uint64_t latest_ = 0;
    std::optional<Boundary> next_;
};

} // namespace sollerin
