/*
 * Defines the form in which commands are answered, with a fixed set of refusals, so that callers
 * can branch on a word.
 */
#pragma once

#include "platform/core/Json.h"
#include "platform/core/Words.h"

namespace sollerin {

// The answer to a command: a dictionary with "ok" and, when refused, "error".
using Reply = Json;

enum class Refusal { invalid, stale, busy, unavailable, denied, unsupported, consentRequired, uncertain };

// A new Refusal needs a row here, because refuse() looks up its word to fill "error".
inline constexpr auto refusalWords = words<Refusal>({
    {Refusal::invalid, "invalid"},
    {Refusal::stale, "stale"},
    {Refusal::busy, "busy"},
    {Refusal::unavailable, "unavailable"},
    {Refusal::denied, "denied"},
    {Refusal::unsupported, "unsupported"},
    {Refusal::consentRequired, "consent_required"},
    {Refusal::uncertain, "uncertain"},
});

Reply succeed(const Json& members = Json::object());
Reply refuse(Refusal refusal, const Json& members = Json::object());
bool succeeded(const Reply& reply);

} // namespace sollerin
