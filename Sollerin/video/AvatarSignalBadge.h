#pragma once

#include "platform/core/Words.h"

#include <span>

namespace sollerin {

// What the AI participant is doing, as the badge on its picture tells the meeting.
enum class AvatarSignalBadge {
    listening,
    deciding,
    waitingForName,
    privacyPaused,
    preparing,
    replyAudio,
    waitingToSpeak,
    disconnected,
    notListening,
    bargedIn,
    holdingThought,
    resuming,
    droppedPoint,
    wantsToSpeak,
    yielding,
    waitingForYou,
    passiveListening,
    acknowledged,
    thinking,
    working,
    longTask,
    didntCatch,
    unsure,
    aboutToAct,
    handsOn,
    handsOff,
    confirming,
    mutedByChoice,
    mutedByHost,
    recordingOn,
    recordingOff,
    transcribingOn,
    transcribingOff,
    offRecord,
    degraded,
    leaving,
    correction,
    undoing,
    changingHost,
    contactingChat,
    waitingForChat,
    chatAnswered,
    chatUnavailable,
};

struct SignalBadgeInfo {
    AvatarSignalBadge badge;
    QString rawValue;
    QString icon;
    QString caption;
    QString french;
};

// In the enumeration's order.
std::span<const SignalBadgeInfo> allSignalBadges();
const SignalBadgeInfo& badgeInfo(AvatarSignalBadge badge);
std::optional<AvatarSignalBadge> parseSignalBadge(const std::optional<QString>& rawValue);
// The badges that report on the paired chat. Their captions are facts, so a caller may only translate them.
bool isChatObservation(AvatarSignalBadge badge);

enum class AvatarBadgeCorner { middleLeft, bottomLeft, topRight, bottomRight };

inline constexpr auto badgeCornerWords = words<AvatarBadgeCorner>({
    {AvatarBadgeCorner::middleLeft, "middleLeft"},
    {AvatarBadgeCorner::bottomLeft, "bottomLeft"},
    {AvatarBadgeCorner::topRight, "topRight"},
    {AvatarBadgeCorner::bottomRight, "bottomRight"},
});

inline constexpr auto badgeCornerCaptions = words<AvatarBadgeCorner>({
    {AvatarBadgeCorner::middleLeft, "Middle left"},
    {AvatarBadgeCorner::bottomLeft, "Bottom left"},
    {AvatarBadgeCorner::topRight, "Top right"},
    {AvatarBadgeCorner::bottomRight, "Bottom right"},
});

} // namespace sollerin
