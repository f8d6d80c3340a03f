#pragma once

#include "Sollerin/common/Reply.h"

#include <array>

namespace sollerin {

class Defaults;

// The user's options for personal chats. They live in the defaults and are read afresh each time. Main thread.
class PersonalChatSettings {
public:
    static constexpr auto reviewAllKey = "speech.reviewAll";
    static constexpr auto hideDraftsKey = "speech.hidePersonalDrafts.v1";

    struct Choice {
        bool ongoing;
        bool hideDrafts;
        bool natural;
        // Left as it is when absent.
        std::optional<bool> keepListening;
    };

    explicit PersonalChatSettings(Defaults& defaults);

    bool ongoing() const;
    bool keepListening() const;
    bool natural() const;
    bool hideDrafts() const;
    bool reviewAll() const;
    QString sessionDescription() const;

    void set(const Choice& choice);

    // The assistant's "status" and "configure". Nothing is changed while a conversation or a handover is `active`.
    Reply dispatch(const Json& params, bool active);

    // What the assistant is told when the user hands over; nothing for an unknown scope or client.
    static std::optional<Reply> guidance(const QString& scope, const QString& client);

private:
    using Values = std::array<bool, 5>;

    Values values() const;
    bool stored(const char* key) const;
    Reply configure(const Json& params, bool active);
    Reply status(bool active) const;

    Defaults& defaults_;
    std::int64_t revision_ = 1;
    std::optional<Values> observed_;
};

} // namespace sollerin
