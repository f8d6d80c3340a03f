/*
 * Decides how a host that listens alone may be addressed, how long its listening stays open and
 * whether a one-time permission still counts. The rules read no clock: callers pass the time in.
 * Both one-time classes rely on takeIfFresh, which uses up the entry at every try. The check
 * functions run the rules on fixed inputs and tell whether all results fit.
 */
#include "Sollerin/listening/SoloRules.h"

#include <cmath>
#include <utility>

namespace sollerin {
namespace {

constexpr double longestListeningSeconds = 1800;
constexpr double micReceiptSeconds = 10;
constexpr double replyRequestSeconds = 120;

// Empties the entry before judging it, so a wrong number, a late call or a clock that went
// backwards spends it too. The end is exclusive: with a life of 120, an entry from second 10
// passes at 129 and fails at 130.
bool takeIfFresh(std::optional<std::pair<std::int64_t, double>>& entry, std::int64_t number, double now, double life)
{
    const auto taken = std::exchange(entry, std::nullopt);
    return taken && taken->first == number && now >= taken->second && now - taken->second < life;
}

} // namespace

// An empty result means that the parameters are refused. With neither key the defaults hold, even
// without duplex, but a hint without a mode is an error.
std::optional<SoloAddressing> SoloAddressing::parse(const Json& params, bool duplex)
{
    const bool hasHint = hasKey(params, "soloDyadHint");
    if (!hasKey(params, "addressMode"))
        return hasHint ? std::nullopt : std::optional(SoloAddressing{});

    const auto mode = modeWords.parse(textAt(params, "addressMode"));
    const auto hint = boolAt(params, "soloDyadHint");
    // A hint must be a real boolean, so the number 1 fails, and it goes only with the contextual
    // mode.
    if (!duplex || !mode || (hasHint && (!hint || mode != Mode::contextual)))
        return std::nullopt;
    return SoloAddressing{*mode, hint.value_or(true)};
}

QStringList SoloAddressing::workerFlags(bool confirmedSolo) const
{
    // Without a confirmed solo even the contextual mode gives no flags.
    if (!confirmedSolo || mode == Mode::named)
        return {};
    QStringList flags{"--interactive-addressing"};
    if (!soloDyadHint)
        flags << "--no-solo-dyad-hint";
    return flags;
}

// In the named mode the hint is reported as false, although the field may hold true.
Json SoloAddressing::status(bool active) const
{
    return {{"activeAddressMode", active ? modeWords.word(mode) : "off"},
            {"activeSoloDyadHint", active && mode == Mode::contextual && soloDyadHint},
            {"soloParticipantBasis", active ? "ownerConfirmed" : "none"}};
}

bool SoloAddressing::check()
{
    const SoloAddressing unhinted{Mode::contextual, false};
    const Json contextual = {{"addressMode", "contextual"}};
    return parse(Json::object(), false) == SoloAddressing{} &&
           parse(contextual, true) == SoloAddressing{Mode::contextual, true} && !parse(contextual, false) &&
           parse(merged(contextual, {{"soloDyadHint", false}}), true) == unhinted &&
           !parse(merged(contextual, {{"soloDyadHint", 1}}), true) && !parse({{"soloDyadHint", true}}, true) &&
           !parse({{"addressMode", "named"}, {"soloDyadHint", false}}, true) &&
           !parse({{"addressMode", "automatic"}}, true) && unhinted.workerFlags(false).isEmpty() &&
           unhinted.workerFlags(true).size() == 2 && textAt(unhinted.status(false), "activeAddressMode") == "off";
}

QString labelOf(SoloIdle idle)
{
    constexpr auto labels = words<SoloIdle>({
        {SoloIdle::twoMinutes, "2 minutes"},
        {SoloIdle::tenMinutes, "10 minutes"},
        {SoloIdle::session, "Until session ends"},
    });
    return labels.word(idle);
}

double remainingIdle(SoloIdle idle, const IdleTimes& times)
{
    const auto [since, now, expires] = times;
    // NaN makes every comparison false and would slip past the last two tests, hence the tests for
    // finite numbers.
    if (!std::isfinite(since) || !std::isfinite(now) || !std::isfinite(expires) || since > now || now >= expires)
        return 0;
    // now lies before expires here, so the cap is above zero and valid as the upper bound of the
    // clamp.
    const double cap = std::min(expires - now, longestListeningSeconds);
    if (idle == SoloIdle::session)
        return cap;
    // Two minutes from 0 leave 110 at second 10, but a session that ends at 70 cuts that to 60.
    return std::clamp(since + (idle == SoloIdle::twoMinutes ? 120 : 600) - now, 0.0, cap);
}

bool checkSoloIdle()
{
    using enum SoloIdle;
    return remainingIdle(twoMinutes, {0, 10, 3610}) == 110 && remainingIdle(twoMinutes, {0, 10, 70}) == 60 &&
           remainingIdle(tenMinutes, {0, 130, 3610}) == 470 && remainingIdle(session, {0, 10, 3610}) == 1800 &&
           !mayResume(twoMinutes, {0, 120, 3610}) && !mayResume(session, {11, 10, 3610}) &&
           !mayResume(session, {0, 10, 10}) && !soloIdleWords.parse("always");
}

bool SoloMicCheck::consume(std::int64_t request, double now)
{
    return takeIfFresh(receipt_, request, now, micReceiptSeconds);
}

bool SoloReplyRequest::consume(std::int64_t sequence, double now, bool eligible)
{
    // The permission is taken on the left side, so it is spent even if the caller isn't eligible.
    return takeIfFresh(question_, sequence, now, replyRequestSeconds) && eligible;
}

bool SoloReplyRequest::check()
{
    const auto servesOnce = [](std::int64_t sequence, double now, bool eligible, bool expected) {
        SoloReplyRequest request;
        request.arm(1, 10);
        // The second try comes at second 11, when an unspent permission would still pass.
        return request.consume(sequence, now, eligible) == expected && !request.consume(1, 11, true);
    };
    return servesOnce(1, 129, true, true) && servesOnce(1, 130, true, false) && servesOnce(1, 9, true, false) &&
           servesOnce(2, 11, true, false) && servesOnce(1, 11, false, false);
}

} // namespace sollerin
