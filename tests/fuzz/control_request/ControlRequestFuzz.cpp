/*
 * Parses raw bytes as a control request and aborts when an accepted one has no action, has params
 * that are no object, or repeats a key by the JSON library's own count.
 */
#include "Sollerin/control/ControlWire.h"
#include "tests/fuzz/driver/Fuzz.h"

using namespace sollerin;

namespace {

// The JSON library's own view of the keys, as a second opinion on the scanner.
bool readerSeesDuplicate(const QByteArray& line)
{
    // One set per open object, so {"a":{"a":1}} has no duplicate while {"a":1,"a":2} has one.
    std::vector<std::set<std::string>> open;
    bool duplicate = false;
    const auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start)
            open.emplace_back();
        else if (event == Json::parse_event_t::object_end)
            open.pop_back();
        else if (event == Json::parse_event_t::key)
            duplicate |= !open.back().insert(parsed.get<std::string>()).second;
        return true;
    };
    // Input that the library cannot parse counts as a duplicate, so accepting it aborts too.
    return Json::parse(line.begin(), line.end(), watch, false).is_discarded() || duplicate;
}

} // namespace

void fuzzOne(const QByteArray& input)
{
    uniqueKeys(input);
    const auto request = parseControlRequest(input);
    if (!request)
        return;
    if (request->action.isEmpty() || !request->params.is_object() || readerSeesDuplicate(input))
        std::abort();
    if (const auto echo = controlReplyLine(request->params); echo.count('\n') != 1 || !parseJsonObject(echo))
        std::abort();
}
