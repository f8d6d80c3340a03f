/*
 * Checks and converts the two records behind a client's monthly allowance: the ledger itself, and
 * the smaller check record that vouches for it. Both pass a size limit and strict parsing on the
 * way in, and a value comes back only if its fields meet the rules. The ledger's rules sit in one
 * place, which encoding and decoding both consult, so an inconsistent ledger is neither written
 * nor accepted.
 */
#include "Sollerin/realtime_audio/AllowanceLedger.h"

#include "platform/core/Json.h"
#include "platform/core/Text.h"
#include "platform/core/Uuid.h"
#include "platform/core/Words.h"
#include "platform/security/Digest.h"

namespace sollerin {
namespace {

using Phase = AllowanceLedger::Phase;

// What the user agreed to. A ledger for any other scope grants nothing.
constexpr auto scope = "gpt-live-1.1/mac-solo/events/profile/no-relay/no-window/no-reconnect/5c-v1";
constexpr qsizetype maxLedgerBytes = 1023;
constexpr qsizetype maxCheckBytes = 511;

constexpr auto phaseWords = words<Phase>({
    {Phase::off, "off"},
    {Phase::ready, "ready"},
    {Phase::pending, "pending"},
    {Phase::uncertain, "uncertain"},
});

// The upper bound stops one longest session short of the integer's maximum, so adding a
// reservation to a valid usage cannot overflow.
bool validUsage(std::int64_t seconds)
{
    return seconds >= 0 && seconds <= AllowanceLedger::maxUsedSeconds;
}

} // namespace

bool AllowanceLedger::validMonth(const QString& text)
{
    // The fixed width lets months be compared as plain text: "2026-09" sorts before "2026-10".
    return matchesWhole(text, "[0-9]{4}-(0[1-9]|1[0-2])");
}

bool AllowanceLedger::validAmount(std::int64_t cents)
{
    return cents >= 0 && cents <= maxCents && cents % 100 == 0;
}

bool AllowanceLedger::valid() const
{
    if (!validMonth(period) || !validUsage(used) || !validAmount(ceiling) || !validAmount(cents))
        return false;
    // With a ceiling of 2000, cents may be 100 to 2000; 0 is refused there because it would lift
    // the limit. A ceiling of 0 allows every valid amount.
    const bool withinCeiling = ceiling == 0 || (cents > 0 && cents <= ceiling);
    if (!withinCeiling || (cents != ceiling && !adjustable))
        return false;
    // The reservation is already part of the usage, so a usage below it would be contradictory.
    if (unsettled())
        return reserved >= minSessionSeconds && reserved <= maxSessionSeconds && used >= reserved;
    // An off ledger must carry no ceiling, and the check above then forces its cents to 0 as well.
    return reserved == 0 && (phase == Phase::ready || (ceiling == 0 && !adjustable));
}

QString AllowanceLedger::phaseWord() const
{
    return phaseWords.word(phase);
}

void AllowanceLedger::rollOver(const QString& month)
{
    // An open session keeps its month, because settling it later subtracts from the usage that
    // contains its reservation.
    if (period < month && !unsettled()) {
        period = month;
        used = 0;
    }
}

std::optional<QByteArray> AllowanceLedger::encode() const
{
    const QByteArray bytes = toBytes(Json{
        {"scope", scope},
        {"client", client},
        {"period", period},
        {"used", used},
        {"ceiling", ceiling},
        {"cents", cents},
        {"adjustable", adjustable},
        {"phase", phaseWord()},
        {"reserved", reserved},
        {"nonce", uuidText(nonce)},
    });
    return valid() && bytes.size() <= maxLedgerBytes ? std::optional(bytes) : std::nullopt;
}

std::optional<AllowanceLedger> AllowanceLedger::decode(const QByteArray& bytes, const QString& client)
{
    const auto json = bytes.size() <= maxLedgerBytes ? parseJsonObject(bytes) : std::nullopt;
    if (!json || textAt(*json, "scope") != scope || textAt(*json, "client") != client)
        return std::nullopt;
    const auto adjustable = boolAt(*json, "adjustable");
    const auto phase = phaseWords.parse(textAt(*json, "phase"));
    const auto nonce = parseUuid(textAt(*json, "nonce"));
    if (!adjustable || !phase || !nonce)
        return std::nullopt;

    // No valid ledger holds a negative number, so one that is missing makes it invalid.
    const auto number = [&](const char* key) { return integerAt(*json, key).value_or(-1); };
    const AllowanceLedger ledger{.client = client,
                                 .period = textAt(*json, "period").value_or(""),
                                 .used = number("used"),
                                 .ceiling = number("ceiling"),
                                 .cents = number("cents"),
                                 .adjustable = *adjustable,
                                 .phase = *phase,
                                 .reserved = number("reserved"),
                                 .nonce = *nonce};
    return ledger.valid() ? std::optional(ledger) : std::nullopt;
}

QByteArray AllowanceCheck::encode() const
{
    Json json = {{"period", period}, {"used", used}};
    if (digest)
        json["digest"] = encodeBase64(*digest);
    return toBytes(json);
}

std::optional<AllowanceCheck> AllowanceCheck::decode(const QByteArray& bytes)
{
    const auto json = bytes.size() <= maxCheckBytes ? parseJsonObject(bytes) : std::nullopt;
    if (!json)
        return std::nullopt;
    AllowanceCheck check{textAt(*json, "period").value_or(""), integerAt(*json, "used").value_or(-1)};
    // A digest that is present but malformed fails the whole record, so it is not mistaken for a
    // write under way.
    if (hasKey(*json, "digest")) {
        check.digest = decodeBase64(textAt(*json, "digest").value_or(""));
        if (!check.digest || check.digest->size() != sha256Bytes)
            return std::nullopt;
    }
    return AllowanceLedger::validMonth(check.period) && validUsage(check.used) ? std::optional(check) : std::nullopt;
}

} // namespace sollerin
