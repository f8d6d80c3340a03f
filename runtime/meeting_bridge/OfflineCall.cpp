/*
 * Keeps a call's rules in three flags: command changes them, sendAudio and sendFrame consult them,
 * and what they let through goes to the other seat's callbacks.
 */
#include "runtime/meeting_bridge/OfflineCall.h"

#include "platform/core/Lifetime.h"

namespace sollerin {

OfflineCall::OfflineCall(OtherSeat otherSeat)
    : otherSeat_(std::move(otherSeat))
{
}

bool OfflineCall::command(const QString& word)
{
    if (!seated_)
        return false;
    if (word == "raise") {
        handRaised_ = true;
    } else if (word == "unmute" && handRaised_) {
        muted_ = false;
    } else if (word == "reset" || word == "leave") {
        muted_ = true;
        handRaised_ = false;
        seated_ = word == "reset";
    } else {
        return false;
    }
    notify(otherSeat_.onEvent, word);
    return true;
}

bool OfflineCall::sendAudio(const QByteArray& samples)
{
    // No test of seated_ is needed: leaving mutes, and command then refuses the unmute. An odd
    // byte count would cut a 16-bit sample in half.
    if (muted_ || samples.isEmpty() || samples.size() % 2 != 0)
        return false;
    notify(otherSeat_.onAudio, samples);
    return true;
}

bool OfflineCall::sendFrame(const QByteArray& pixels)
{
    if (!seated_ || pixels.size() != frameBytes)
        return false;
    notify(otherSeat_.onFrame, pixels);
    return true;
}

} // namespace sollerin
