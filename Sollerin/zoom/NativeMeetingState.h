#pragma once

#include "platform/core/Json.h"

namespace sollerin {

// One line from the native meeting bridge.
struct NativeMeetingState {
    QString event = "state";
    QString message;
    std::optional<QString> action;
    std::optional<QString> turn;
    bool pairing = false;
    bool final = false;
    bool hostRecordingChoice = false;
    bool listenOnly = false;
    std::optional<std::int64_t> maxTurns;
    std::optional<std::int64_t> turnLimit;
    std::optional<std::int64_t> completed;
    std::optional<QString> draftID;
    std::optional<QString> draftText;
    std::optional<QString> chatSuffix;

    // Unknown keys are ignored; a known one of the wrong type spoils the line.
    static std::optional<NativeMeetingState> decode(const QByteArray& line);

    // Whether a panel of that mode may show this state and make its offer.
    bool isAcceptable(bool listenOnlyPanel) const;
};

} // namespace sollerin
