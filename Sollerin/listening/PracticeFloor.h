#pragma once

#include <QUuid>

#include <optional>

namespace sollerin {

// The rehearsal's speaking floor: one turn, if the user allows it within twenty seconds. A grant that was not allowed
// in time stays pending until `mute`.
struct PracticeFloor {
    std::optional<QUuid> pending;
    double deadline = 0;
    bool speaking = false;

    bool request(const QUuid& id, double now);
    bool allow(const QUuid& id, double now);
    void mute() { *this = {}; }

    static bool check();
};

} // namespace sollerin
