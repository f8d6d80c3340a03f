/*
 * Passes one speaking turn from idle to pending to speaking, with `mute` as the way back to idle
 * from either state.
 */
#include "Sollerin/listening/PracticeFloor.h"

namespace sollerin {

constexpr double allowWindowSeconds = 20;

bool PracticeFloor::request(const QUuid& id, double now)
{
    if (pending || speaking)
        return false;
    pending = id;
    deadline = now + allowWindowSeconds;
    return true;
}

bool PracticeFloor::allow(const QUuid& id, double now)
{
    // The window is half-open: a grant asked for at 1 can be allowed from 1 up to, but not at, 21.
    // An earlier time fails too.
    if (pending != id || !(now >= deadline - allowWindowSeconds && now < deadline))
        return false;
    pending.reset();
    speaking = true;
    return true;
}

bool PracticeFloor::check()
{
    const auto first = QUuid::createUuid();
    const auto second = QUuid::createUuid();
    PracticeFloor floor;
    if (floor.allow(first, 0) || !floor.request(first, 1) || floor.speaking || floor.request(second, 2) ||
        floor.allow(second, 3) || !floor.allow(first, 4) || floor.allow(first, 4) || !floor.speaking)
        return false;
    floor.mute();
    // Asked for at 5, this grant ends at 25, the excluded edge.
    if (!floor.request(second, 5) || floor.allow(first, 6) || floor.allow(second, 25))
        return false;
    floor.mute();
    return !floor.allow(second, 7) && !floor.pending && !floor.speaking;
}

} // namespace sollerin
