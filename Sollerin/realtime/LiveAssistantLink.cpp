/*
 * Holds at most one question and moves it through its life: `offer` stores it, "next" hands out
 * its text once, and an answer or a refusal clears it and sends the outcome to the worker.
 * `control` drives the assistant's side, using `outcome` to check a reply and `status` to describe
 * the state. Expiry has no timer here; it takes effect when a call brings a later time.
 */
#include "Sollerin/realtime/LiveAssistantLink.h"

#include "platform/core/Text.h"
#include "platform/core/Uuid.h"

#include <cmath>

namespace sollerin {
namespace {

constexpr double questionLifeSeconds = 43;
constexpr qsizetype maxQuestionUtf16Units = 500;
constexpr qsizetype maxSpokenBytes = 280;

} // namespace

bool LiveAssistantLink::safeLine(const QString& text, qsizetype limit)
{
    // The pattern is searched for anywhere in the line, ignoring case, so a single @ is enough to
    // refuse it.
    return !text.trimmed().isEmpty() && text.size() <= limit && !hasControlCharacter(text) && !hasLineBreak(text) &&
           !containsMatch(text,
                          R"((?i)sk-|bearer\s|https?://|@|-----BEGIN|\b(?:password|passcode|secret key|api key)\b)");
}

bool LiveAssistantLink::isSpeakable(const QString& text)
{
    // The limit counts UTF-8 bytes: 100 characters of three bytes each make 300 and are refused,
    // though they are only 100 UTF-16 units.
    return utf8Count(text) <= maxSpokenBytes && safeLine(text, maxSpokenBytes);
}

bool LiveAssistantLink::offer(const QString& id, const QString& question, double now)
{
    expire(now);
    // A time that is not finite would give a question that never expires. The id must be in lower
    // case because turns are later compared as plain text.
    if (!enabled() || request_ || !std::isfinite(now) || !safeLine(question, maxQuestionUtf16Units) || !parseUuid(id) ||
        id != id.toLower())
        return false;
    request_ = {id, now + questionLifeSeconds, question};
    return true;
}

void LiveAssistantLink::expire(double now)
{
    if (request_ && now >= request_->expires)
        request_.reset();
}

void LiveAssistantLink::cancel(const std::optional<QString>& id)
{
    // An id that belongs to another question leaves the current one alone, so a late cancellation
    // does no harm.
    if (request_ && (!id || id == request_->id))
        request_.reset();
}

Reply LiveAssistantLink::control(const Json& params, double now, const Send& send)
{
    expire(now);
    // The action counts here only when it is the sole parameter; "answer" and "decline" carry more
    // and fall through to `outcome`.
    const auto action = params.size() == 1 ? textAt(params, "action") : std::nullopt;
    if (action == "status" || (action == "withdraw" && !enabled()))
        return status(now);

    if (action == "next" && enabled()) {
        // Taking the text out while keeping the request marks it as fetched: a second "next" gets
        // only the status, and `outcome` starts to accept replies.
        const auto question = request_ ? std::exchange(request_->question, std::nullopt) : std::nullopt;
        return question ? merged(status(now), {{"turn", request_->id}, {"untrustedMeetingQuestion", *question}})
                        : status(now);
    }

    auto message = outcome(params);
    if (action == "withdraw") {
        state_ = State::withdrawn;
        message = Json{{"type", "withdraw_assistant"}};
    }
    if (!message)
        return refuse(Refusal::denied);
    // Cleared before sending, so a failed send also uses up the question. A withdrawal likewise
    // stands even if the worker could not be told.
    request_.reset();
    return send(*message) ? status(now) : refuse(Refusal::unavailable);
}

// What the worker is told for an answer to the fetched question, or for its refusal.
std::optional<Json> LiveAssistantLink::outcome(const Json& params) const
{
    // An unfetched question cannot be answered, nor can one whose turn differs. The exact
    // parameter counts below refuse any extra field.
    if (!request_ || request_->question || textAt(params, "turn") != request_->id)
        return std::nullopt;
    const auto action = textAt(params, "action");
    if (action == "decline" && params.size() == 2)
        return Json{{"type", "decline"}, {"turn", request_->id}};
    const auto text = textAt(params, "text");
    if (action == "answer" && params.size() == 3 && text && isSpeakable(*text))
        return Json{{"type", "answer"}, {"turn", request_->id}, {"text", *text}};
    return std::nullopt;
}

Reply LiveAssistantLink::status(double now) const
{
    const char* phase = "waiting";
    if (!enabled())
        phase = state_ == State::withdrawn ? "withdrawn" : "off";
    else if (request_)
        phase = request_->question ? "pending" : "presented";
    // Rounded up, so 42.8 seconds left show as 43 and a live question never shows 0.
    const int remaining = request_ ? int(std::clamp(std::ceil(request_->expires - now), 0.0, 45.0)) : 0;
    return succeed({{"phase", phase}, {"enabled", enabled()}, {"remainingSeconds", remaining}});
}

} // namespace sollerin
