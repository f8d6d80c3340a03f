/*
 * Keeps the parts of one question in order while the user may still be talking. A boundary goes
 * out at once, or waits in next_ while an earlier part is being withdrawn. Speech that resumes
 * withdraws the part that is out, and its acknowledgement releases the waiting boundary.
 */
#include "Sollerin/conversation/TurnContinuation.h"

namespace sollerin {

void TurnContinuation::begin()
{
    clear();
    listening_ = true;
    // Boundary tokens start afresh, but sequence_ runs on, so a late acknowledgement from an
    // earlier question matches no newer part.
    latest_ = 0;
}

void TurnContinuation::clear()
{
    listening_ = false;
    retiring_.reset();
    token_.reset();
    next_.reset();
}

auto TurnContinuation::endpoint(const Boundary& boundary) -> std::optional<Boundary>
{
    if (!listening_ || token_ || boundary.token <= latest_)
        return std::nullopt;
    latest_ = boundary.token;
    if (!retiring_)
        return sendOut(boundary);
    // A newer boundary replaces one already waiting.
    next_ = boundary;
    return std::nullopt;
}

std::optional<std::int64_t> TurnContinuation::resumeSpeech()
{
    // The user has talked past a waiting boundary as well, so it is dropped even when no part is
    // out.
    next_.reset();
    if (!listening_ || !token_)
        return std::nullopt;
    token_.reset();
    retiring_ = sequence_;
    return sequence_;
}

auto TurnContinuation::acknowledged(std::int64_t sequence) -> std::optional<Boundary>
{
    if (!listening_ || retiring_ != sequence)
        return std::nullopt;
    retiring_.reset();
    if (!next_)
        return std::nullopt;
    return sendOut(*std::exchange(next_, std::nullopt));
}

bool TurnContinuation::resolve(std::uint64_t token, Settle settle, const std::function<bool(std::uint64_t)>& ifQuiet)
{
    // ifQuiet is asked last, only for the part that is out.
    if (!listening_ || retiring_ || token_ != token || !ifQuiet(token))
        return false;
    token_.reset();
    if (settle == Settle::stop)
        clear();
    return true;
}

auto TurnContinuation::sendOut(Boundary boundary) -> Boundary
{
    token_ = boundary.token;
    ++sequence_;
    return boundary;
}

} // namespace sollerin
