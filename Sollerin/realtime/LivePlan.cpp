/*
 * Turns a JSON request for a live session into a checked plan, and works out the deadline for
 * reviewing it. `parse` refuses unknown keys, then reads the required fields, then the options,
 * and last compares the fields with one another. Any failure gives no plan at all, without saying
 * which rule was broken. The review clock has no deadline while a credential has to be entered,
 * and otherwise counts down in whole seconds.
 */
#include "Sollerin/realtime/LivePlan.h"

#include <cmath>
#include <limits>

namespace sollerin {
namespace {

constexpr int shortestSeconds = 15;
constexpr int longestUnpaidSeconds = 1800;
constexpr int longestUnpaidMacSeconds = 300;

std::optional<int> integerWithin(const Json& request, std::string_view key, int lowest, int highest)
{
    const auto number = wholeNumberAt(request, key);
    // The range is checked before the number is narrowed to int.
    return number && *number >= lowest && *number <= highest ? std::optional<int>(*number) : std::nullopt;
}

std::optional<LivePlan> requiredFields(const Json& request)
{
    using enum LiveMode;
    const auto mode = liveModeWords.parse(textAt(request, "mode"));
    const auto people = integerWithin(request, "people", 1, 16);
    // The upper limit depends on the mode. If the mode could not be parsed, the unpaid limit
    // applies, but the plan is refused below anyway.
    const auto seconds = integerWithin(request, "seconds", shortestSeconds,
                                       mode == gptLive ? LivePlan::longestSeconds : longestUnpaidSeconds);
    const auto floor = LivePlan::floorWords.parse(textAt(request, "floor"));
    const auto window = LivePlan::windowWords.parse(textAt(request, "window"));
    const auto avatar = boolAt(request, "avatar");
    const auto credential = LivePlan::credentialWords.parse(textAt(request, "credential"));
    // `liveModeWords` may know more than a plan can use: LiveMode also has `save`, which is no
    // session.
    if (!isOneOf(mode, rehearsal, screen, local, gptLive) || !people || !seconds || !floor || !window || !avatar ||
        !credential)
        return std::nullopt;
    return LivePlan{*mode, *people, *seconds, *floor, *window, *avatar, *credential};
}

// An option that is present must be allowed in that kind of session and have a usable value; null is none.
bool readOptions(const Json& request, LivePlan& plan)
{
    bool valid = true;
    // An absent option keeps the plan's default. One bad option makes the whole result false,
    // whatever follows; fields that were already set do not matter then, since `parse` drops the
    // plan.
    const auto read = [&](std::string_view key, bool allowed, auto& field, const auto& value) {
        if (!hasKey(request, key))
            return;
        valid = valid && allowed && value;
        if (value)
            field = *value;
    };
    const auto readSwitch = [&](std::string_view key, bool& field) {
        read(key, plan.paid(), field, boolAt(request, key));
    };
    const auto readWord = [&](std::string_view key, bool allowed, auto& field, const char* first, const char* second) {
        const auto word = textAt(request, key);
        read(key, allowed && isOneOf(word, first, second), field, word);
    };

    readSwitch("profileSwitch", plan.profileSwitch);
    readSwitch("allowReconnect", plan.allowReconnect);
    readSwitch("retainContext", plan.retainContext);
    readSwitch("assistant", plan.assistant);
    readSwitch("proactive", plan.proactive);
    readWord("voice", plan.paid(), plan.voice, "marin", "cedar");
    readWord("source", plan.audio(), plan.source, "virtual", "mac");
    readWord("micPolicy", plan.meetingAudio(), plan.micPolicy, "manual", "verify");
    read("activity", plan.paid(), plan.activity, LivePlan::activityWords.parse(textAt(request, "activity")));
    // The limit cannot be below the planned length: with 600 seconds planned, 300 is refused.
    // `plan.seconds` must therefore be set before the options are read.
    read("extensionLimitSeconds", plan.paid(), plan.extensionLimitSeconds,
         integerWithin(request, "extensionLimitSeconds", plan.seconds, LivePlan::longestSeconds));
    // This one alone may be null or false in any session.
    if (!request.value("visualBrief", Json()).is_null())
        read("visualBrief", true, plan.visualBrief, boolAt(request, "visualBrief"));
    return valid;
}

bool isConsistent(const LivePlan& plan)
{
    const bool readsWindow = plan.window != LivePlan::Window::off;
    // Each pair means that if the first holds, the second must too. The first rule always applies:
    // a paid plan needs a credential and an unpaid one must have none. The switches build on each
    // other, so `retainContext` needs `allowReconnect`, which needs `profileSwitch`. An unpaid
    // `mac()` plan of 600 seconds passes the field check but fails here, as its limit is 300.
    const std::pair<bool, bool> implications[] = {
        {true, plan.paid() == (plan.credential != LivePlan::Credential::none)},
        {plan.allowReconnect, plan.profileSwitch},
        {plan.retainContext, plan.allowReconnect},
        {plan.proactive, plan.proactiveRelay()},
        {plan.visualBrief, plan.paid() && readsWindow},
        {plan.mac(), plan.people == 1 && !plan.avatar && (plan.paid() || plan.seconds <= longestUnpaidMacSeconds)},
        {plan.mode == LiveMode::screen, readsWindow && plan.floor == LivePlan::Floor::listen && !plan.avatar},
        {plan.mode == LiveMode::rehearsal, !readsWindow && !plan.avatar},
    };
    return std::ranges::all_of(implications, [](const auto& rule) { return !rule.first || rule.second; });
}

} // namespace

std::optional<LivePlan> LivePlan::parse(const Json& request, int defaultSeconds)
{
    if (!hasOnlyKeys(request, {"mode", "people", "seconds", "floor", "window", "avatar", "credential", "voice",
                               "visualBrief", "source", "assistant", "proactive", "activity", "extensionLimitSeconds",
                               "micPolicy", "profileSwitch", "allowReconnect", "retainContext"}))
        return std::nullopt;
    // Only "gpt_live" may leave out "seconds". The default goes through the same range check as a
    // given value.
    auto plan = requiredFields(textAt(request, "mode") == "gpt_live" ? merged({{"seconds", defaultSeconds}}, request)
                                                                     : request);
    // The order matters: the options must be in the plan before the rules compare them.
    return plan && readOptions(request, *plan) && isConsistent(*plan) ? plan : std::nullopt;
}

LivePlan LivePlan::usingKeychainIfAvailable(bool available) const
{
    // Works on a copy. Only `save` changes, and as `stored` it no longer needs an entry, so the
    // review then gets a deadline. `once` stays as it is.
    LivePlan plan = *this;
    if (available && credential == Credential::save)
        plan.credential = Credential::stored;
    return plan;
}

bool LiveReviewClock::needsEntry(LiveMode mode, const std::optional<LivePlan>& plan)
{
    return mode == LiveMode::save ||
           (mode == LiveMode::gptLive && plan &&
            isOneOf(plan->credential, LivePlan::Credential::once, LivePlan::Credential::save));
}

double LiveReviewClock::end(LiveMode mode, const std::optional<LivePlan>& plan, double now)
{
    // Infinity stands for no deadline, and `remaining` turns it into an empty result instead of a
    // number.
    return needsEntry(mode, plan) ? std::numeric_limits<double>::infinity() : now + reviewSeconds;
}

std::optional<int> LiveReviewClock::remaining(double end, double now)
{
    if (!std::isfinite(end))
        return std::nullopt;
    // Rounded up, so that 0 appears only when the time is over: with the end at 100, 99.8 still
    // gives 1. The cap keeps the conversion to int within range.
    return end > now ? int(std::min<double>(std::ceil(end - now), LivePlan::longestSeconds)) : 0;
}

} // namespace sollerin
