/*
 * Splits the input into lines and hands each one that parses as a JSON object to the code that
 * reads worker messages. Those readers are built anew for each message, so nothing carries over
 * from line to line. A reader that lets out overlong text, control characters, an odd name or a
 * usage out of range ends the program.
 */
#include "Sollerin/realtime/LiveActivity.h"
#include "Sollerin/realtime/LiveAssistantLink.h"
#include "Sollerin/realtime/LiveFeedPipe.h"
#include "Sollerin/realtime/LivePerformance.h"
#include "Sollerin/realtime/LiveProfileChange.h"
#include "Sollerin/realtime/LiveTurnQueue.h"
#include "Sollerin/realtime/ProviderError.h"
#include "platform/core/LineBuffer.h"
#include "platform/core/Text.h"
#include "tests/fuzz/driver/Fuzz.h"

using namespace sollerin;

namespace {

void require(bool promise)
{
    if (!promise)
        std::abort();
}

void requireOneShortLine(const Json& reply, std::string_view key)
{
    // A missing text becomes an empty one, which passes.
    const QString text = textAt(reply, key).value_or("");
    require(text.size() <= 500 && !hasControlCharacter(text));
}

void answerSwitch(Json message)
{
    // The message comes by value because its turn is overwritten below with that of the pending
    // switch, which mutated input would hardly ever hold by chance.
    const auto hosts = HostProfile::builtins();
    LiveProfileChange change;
    change.begin(hosts[0], "marin", false);
    change.enqueue({.profile = hosts[1], .mode = "provider", .end = 100}, {.mode = LiveMode::gptLive});
    change.warm(hosts[1]);
    change.next(0, true, 0);
    message["turn"] = change.next(0, true, 0).value()["turn"];
    // Other responses pass unchecked. An applied switch needs the state "accepted" and must keep
    // the voice given to begin.
    if (change.receive(message, 1) == LiveProfileChange::Response::apply)
        require(textAt(message, "state") == "accepted" && change.voice() == "marin");
}

// Hands the message to everything that reads what a worker says, whatever its type.
void read(const Json& message)
{
    const QString text = textAt(message, "text").value_or("");

    LiveAssistantLink link(true);
    link.offer(textAt(message, "turn").value_or(""), text, 0);
    requireOneShortLine(link.control({{"action", "next"}}, 0, {}), "untrustedMeetingQuestion");

    LiveTurnQueue turns;
    turns.accept(text, 0);
    requireOneShortLine(turns.next(0, false).value_or(Reply()), "untrustedMeetingQuestion");

    LiveActivity activity(LiveActivity::Mode::captions, 0);
    activity.addCaption(textAt(message, "speaker"), text, 0);
    const Reply page = activity.take("next", 0);
    for (const Json& row : page["events"])
        requireOneShortLine(row, "untrustedText");

    LivePerformance performance;
    performance.queue(message, 0);
    if (const auto motion = performance.progress({.now = 0, .audible = true}))
        require(matchesWhole(motion->name, "[a-z_]+"));

    if (const auto error = ProviderError::vetted(message))
        require(matchesWhole(error->label + error->code + error->parameter, "[a-z_.]+"));
    const double usage = LiveFeedPipe::confirmedUsage(message).value_or(0);
    // NaN fails both comparisons, so it aborts as well.
    require(usage >= 0 && usage <= 86'400);
    answerSwitch(message);
}

} // namespace

void fuzzOne(const QByteArray& input)
{
    LineBuffer lines(LiveFeedPipe::maxIncomingLineBytes);
    lines.append(input);
    while (const auto line = lines.next()) {
        if (const auto message = parseJsonObject(*line))
            read(*message);
    }
}
