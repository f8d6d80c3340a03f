#pragma once

#include "platform/core/Json.h"
#include "platform/core/Words.h"

#include <QStringList>

// When a host that listens to a meeting on its own may take a question and reply. Times are seconds on one clock.
namespace sollerin {

// How the session decides that it is being addressed.
struct SoloAddressing {
    enum class Mode { named, contextual };
    static constexpr auto modeWords = words<Mode>({{Mode::named, "named"}, {Mode::contextual, "contextual"}});

    Mode mode = Mode::named;
    // In the contextual mode, whether a meeting of two may be assumed to address the host.
    bool soloDyadHint = true;

    // Reads "addressMode" and "soloDyadHint". Only a session that both hears and speaks may choose.
    static std::optional<SoloAddressing> parse(const Json& params, bool duplex);
    QStringList workerFlags(bool confirmedSolo) const;
    Json status(bool active) const;

    static bool check();

    bool operator==(const SoloAddressing&) const = default;
};

// How long listening stays open after the host was last addressed.
enum class SoloIdle { twoMinutes, tenMinutes, session };

inline constexpr auto soloIdleWords = words<SoloIdle>({
    {SoloIdle::twoMinutes, "twoMinutes"},
    {SoloIdle::tenMinutes, "tenMinutes"},
    {SoloIdle::session, "session"},
});

struct IdleTimes {
    // When the host was last addressed.
    double since;
    double now;
    // When the session ends.
    double expires;
};

QString labelOf(SoloIdle idle);
double remainingIdle(SoloIdle idle, const IdleTimes& times);
inline bool mayResume(SoloIdle idle, const IdleTimes& times)
{
    return remainingIdle(idle, times) > 0;
}
bool checkSoloIdle();

// A receipt that the microphone check of one request passed. It serves one consumer, within ten seconds.
class SoloMicCheck {
public:
    void verified(std::int64_t request, double now) { receipt_ = {request, now}; }
    bool consume(std::int64_t request, double now);
    void clear() { receipt_.reset(); }

private:
    std::optional<std::pair<std::int64_t, double>> receipt_;
};

// A permission to reply to one question. It serves once, within two minutes.
class SoloReplyRequest {
public:
    void arm(std::int64_t sequence, double now) { question_ = {sequence, now}; }
    bool consume(std::int64_t sequence, double now, bool eligible);
    void clear() { question_.reset(); }

    static bool check();

private:
    std::optional<std::pair<std::int64_t, double>> question_;
};

} // namespace sollerin
