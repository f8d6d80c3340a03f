/*
 * Reduces a worker's error message to three words, each looked up in its own fixed list. `vetted`
 * first requires a detail, then passes the detail, code and parameter through one shared lookup
 * that replaces whatever is not listed. The lists are therefore the complete vocabulary, apart
 * from "unknown", that a `ProviderError` made here can carry.
 */
#include "Sollerin/realtime/ProviderError.h"

#include <set>

namespace sollerin {
namespace {

// Broad kinds of failure, matched against "detail". A new kind that the worker reports shows up as
// "unknown" until it is added here.
const std::set<QString> labels = {"balance",    "quota",   "authentication", "model",  "permissions",
                                  "rate",       "service", "configuration",  "format", "voice",
                                  "delegation", "storage", "instructions"};

// Matched against "errorCode" as whole strings. Several spellings of similar failures stand side
// by side because the lookup does not merge synonyms: each listed word is passed on as it came.
const std::set<QString> codes = {"unknown_parameter",
                                 "unsupported_parameter",
                                 "missing_required_parameter",
                                 "invalid_request_error",
                                 "invalid_type",
                                 "invalid_value",
                                 "unsupported_value",
                                 "invalid_parameter",
                                 "string_above_max_length",
                                 "string_below_min_length",
                                 "invalid_api_key",
                                 "authentication_error",
                                 "invalid_authentication",
                                 "invalid_authorization",
                                 "insufficient_quota",
                                 "billing_hard_limit_reached",
                                 "billing_not_active",
                                 "usage_limit_reached",
                                 "credit_balance_exhausted",
                                 "model_not_found",
                                 "model_not_available",
                                 "model_access_denied",
                                 "unsupported_model",
                                 "permission_denied",
                                 "permission_error",
                                 "insufficient_permissions",
                                 "access_denied",
                                 "forbidden",
                                 "rate_limit_error",
                                 "rate_limit_exceeded",
                                 "rate_limit_reached",
                                 "concurrent_session_limit_exceeded",
                                 "server_error",
                                 "internal_server_error",
                                 "service_unavailable",
                                 "overloaded_error"};

// Matched against "errorParam". Paths are listed in full, both with and without the "session."
// prefix, since a listed parent does not cover its children: "session.audio" being here would not
// admit "session.audio.other".
const std::set<QString> parameters = {"type",
                                      "session",
                                      "session.model",
                                      "session.instructions",
                                      "session.store",
                                      "session.audio",
                                      "session.audio.format",
                                      "session.audio.format.type",
                                      "session.audio.format.rate",
                                      "session.audio.input",
                                      "session.audio.output",
                                      "session.audio.output.voice",
                                      "session.voice",
                                      "session.delegation",
                                      "session.delegation.type",
                                      "session.delegation.responses",
                                      "session.input",
                                      "model",
                                      "instructions",
                                      "store",
                                      "voice",
                                      "audio",
                                      "audio.format",
                                      "audio.format.type",
                                      "audio.format.rate",
                                      "audio.input",
                                      "audio.output",
                                      "audio.output.voice",
                                      "delegation",
                                      "delegation.type",
                                      "input"};

} // namespace

// A missing detail gives no error at all, whereas a detail that is not listed still gives one,
// labelled "unknown". Callers can thus tell a message without details from one with unfamiliar
// details.
std::optional<ProviderError> ProviderError::vetted(const Json& message)
{
    if (!textAt(message, "detail"))
        return std::nullopt;
    const auto listed = [&](std::string_view key, const std::set<QString>& list) {
        // A key that is absent gives no word and ends as "unknown", just like a word outside the
        // list. The comparison is exact, so "Quota" does not match "quota".
        const auto word = textAt(message, key);
        return word && list.contains(*word) ? *word : "unknown";
    };
    // The fields are judged separately, so one unfamiliar value does not spoil the others. Detail
    // "quota", code "insufficient_quota" and parameter "colour" become "quota",
    // "insufficient_quota" and "unknown".
    return ProviderError{listed("detail", labels), listed("errorCode", codes), listed("errorParam", parameters)};
}

} // namespace sollerin
