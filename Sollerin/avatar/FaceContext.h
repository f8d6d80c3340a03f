#pragma once

#include "platform/core/Words.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace sollerin {

// The room's state at one call of the face controller.
struct FaceContext {
    enum class Rig { none, portrait2d, portrait3d, vrm };

    bool thinking = false;
    bool fastCues = false;
    // The identifier of the conversation whose assistant may drive the face.
    std::optional<QUuid> pairing;
    QString identity;
    Rig rig = Rig::none;
    bool granted = false;
    bool connected = false;
    bool paused = false;
    bool reduced = false;
    bool speaking = false;
    bool slide = false;
    bool listening = false;
    bool ownerAllows = true;
    bool ownerIdle = true;
};

inline constexpr auto rigWords = words<FaceContext::Rig>({
    {FaceContext::Rig::none, "none"},
    {FaceContext::Rig::portrait2d, "2d"},
    {FaceContext::Rig::portrait3d, "portrait3d"},
    {FaceContext::Rig::vrm, "vrm"},
});

} // namespace sollerin
