#pragma once

#include "Sollerin/common/LaunchSettings.h"
#include "platform/core/Text.h"
#include "platform/system/Permissions.h"

// What several files of the voice session share.
namespace sollerin {

inline constexpr qsizetype maxQuestionWavBytes = 644'096;
inline constexpr auto recognitionTime = std::chrono::seconds(36);
inline constexpr auto outputWatchInterval = std::chrono::milliseconds(100);

namespace sentence {
inline constexpr auto microphoneRefused =
    "Allow Sollerin in System Settings → Privacy & Security → Microphone, then start a new session.";
inline constexpr auto chatUnconfirmed = "The original chat or microphone could not be confirmed. Listening stopped.";
inline constexpr auto turnDiscarded = "The current turn was discarded. Pair again for a new conversation.";
} // namespace sentence

inline bool microphoneAuthorized()
{
    return permissionStatus(Permission::microphone) == PermissionStatus::authorized;
}

// A panel line whose parts are set apart by runs of spaces ("Codex  ·  Ongoing personal chat") wraps between its
// parts only: a single space joins the words of one part. Each part must fit the narrowest panel, or it breaks
// inside a word.
inline QString wholePhrases(QString line)
{
    for (qsizetype index = 0; index < line.size(); ++index) {
        const bool spaced =
            (index > 0 && line[index - 1] == u' ') || (index + 1 < line.size() && line[index + 1] == u' ');
        if (line[index] == u' ' && !spaced)
            line[index] = QChar(0x00A0);
    }
    return line;
}

// As much of a reply as the panel shows.
inline QString shownReply(const QString& reply)
{
    constexpr qsizetype shownGraphemes = 114;
    return prefixGraphemes(reply, shownGraphemes);
}

} // namespace sollerin
