#pragma once

#include "Sollerin/audio/BlackHoleRoutes.h"
#include "platform/access/Accessible.h"
#include "platform/core/Words.h"
#include "platform/security/Process.h"

#include <array>
#include <functional>

namespace sollerin {

enum class ReceiverFailure {
    accessibility,
    unavailable,
    busy,
    openSettings,
    changed,
    uncertain,
    expired,
    partial,
    unsupported,
};

inline constexpr auto receiverFailureWords = words<ReceiverFailure>({
    {ReceiverFailure::accessibility, "accessibility"},
    {ReceiverFailure::unavailable, "unavailable"},
    {ReceiverFailure::busy, "busy"},
    {ReceiverFailure::openSettings, "open_settings"},
    {ReceiverFailure::changed, "changed"},
    {ReceiverFailure::uncertain, "uncertain"},
    {ReceiverFailure::expired, "expired"},
    {ReceiverFailure::partial, "partial"},
    {ReceiverFailure::unsupported, "unsupported"},
});

template <typename Value>
using ReceiverRead = std::expected<Value, ReceiverFailure>;

enum class ReceiverDirection { microphone, speaker };
inline constexpr std::array receiverDirections{ReceiverDirection::microphone, ReceiverDirection::speaker};

// The names of the devices that Zoom shows for the two directions.
struct ReceiverPair {
    QString microphone;
    QString speaker;

    static ReceiverPair target() { return {"BlackHole 2ch", "BlackHole 16ch"}; }

    QString& operator[](ReceiverDirection direction)
    {
        return direction == ReceiverDirection::microphone ? microphone : speaker;
    }
    const QString& operator[](ReceiverDirection direction) const
    {
        return direction == ReceiverDirection::microphone ? microphone : speaker;
    }
    bool operator==(const ReceiverPair&) const = default;
};

// The one launch of Zoom and the one pair of devices that an operation is bound to.
struct ReceiverToken {
    ProcessLaunch launch;
    BlackHoleRoutes routes;

    bool operator==(const ReceiverToken&) const = default;
};

struct ReceiverUse {
    ReceiverToken token;
    // The meeting window, while one is open.
    Element room;
};

// How long an operation may take, in uptime seconds, and whether it still has its authority.
struct ReceiverLimits {
    double until = 0;
    std::function<bool()> valid;
};

// The audio settings of a meeting client. Used on the receiver queue only.
class ReceiverClient {
public:
    virtual ~ReceiverClient() = default;

    virtual ReceiverRead<ReceiverUse> inspect(double until) = 0;
    virtual ReceiverRead<ReceiverPair> read(const ReceiverToken& token, const ReceiverLimits& limits) = 0;
    // Only makes the choice; a new read must confirm it.
    virtual ReceiverRead<void> set(ReceiverDirection direction, const QString& device, const ReceiverPair& from,
                                   const ReceiverToken& token, const ReceiverLimits& limits) = 0;
};

} // namespace sollerin
