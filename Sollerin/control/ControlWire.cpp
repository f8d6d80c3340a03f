/*
 * Reads one request line from a socket, checks it strictly and writes one bounded reply.
 * `readControlRequest` gathers chunks up to a line feed and tracks which process sent them, then
 * `parseControlRequest` accepts only an object with an action and its parameters. `uniqueKeys`
 * scans the raw text beforehand, because a parsed object no longer shows that a key was repeated.
 * `needsVerifiedPeer` classifies a parsed request by its action and, for some actions, its
 * parameters.
 */
#include "Sollerin/control/ControlWire.h"

#include "Sollerin/control/DeviceStartBinding.h"
#include "Sollerin/control/ZoomSelfMicBinding.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/Text.h"
#include "platform/security/SocketPeer.h"

#include <QSet>

namespace sollerin {
namespace {

constexpr auto requestTimeLimit = 2s;
constexpr auto replyTimeLimit = 2s;
constexpr size_t readChunkBytes = 4096;
constexpr size_t maxOpenContainers = 32;

// An action that matches neither this list, the prefixes below nor the two bindings is handled
// without verification, so a new one that needs it has to be added.
constexpr std::array verifiedActions{
    "control_panel",
    "software_update",
    "conversation_memory",
    "gpt_live_access",
    "profiles_select",
    "branding",
    "live_preferences",
    "live_profile",
    "live_metrics",
    "receiver_audio",
    "personal_chat_settings",
    "mac_handover",
    "chat_prepare",
    "live_media",
    "diagnostics",
    "meeting_room",
    "sdk_policy",
    "handoff_status",
    "screen_snapshot",
    "screen_click",
    "screen_type",
    "interruption_mode",
    "acknowledgment_filter",
};
// Prefixes: a new action whose name begins with one of these is covered without being listed.
constexpr std::array verifiedFamilies{"gpu_",   "live_feed_",   "meeting_route_", "consent_",
                                      "stage_", "backchannel_", "face_"};

bool isBlank(char byte)
{
    return isOneOf(byte, ' ', '\t', '\n', '\r');
}

// Where the string that opens at `start` closes; the size of the text if it never does.
qsizetype closingQuote(QByteArrayView text, qsizetype start)
{
    // A backslash skips the byte after it, so an escaped quote does not close the string. In
    // `"a\"b"` the scan goes from 2 to 4 and stops at 5.
    for (qsizetype index = start + 1; index < text.size(); index += text[index] == '\\' ? 2 : 1) {
        if (text[index] == '"')
            return index;
    }
    return text.size();
}

bool beginsWithColon(QByteArrayView text)
{
    const auto first = std::ranges::find_if_not(text, isBlank);
    return first != text.end() && *first == ':';
}

bool addKey(QSet<QString>& keys, QByteArrayView quoted)
{
    const auto parsed = parseJson(quoted);
    const auto key = parsed ? asText(*parsed) : std::nullopt;
    if (!key || keys.contains(*key))
        return false;
    keys.insert(*key);
    return true;
}

bool fitsJson(const Json& value)
{
    if (value.is_structured())
        return std::ranges::all_of(value, fitsJson);
    // Binary and discarded values exist in the library's type but have no form in JSON text.
    return value.is_number() ? asNumber(value).has_value() : !value.is_binary() && !value.is_discarded();
}

} // namespace

bool uniqueKeys(QByteArrayView text)
{
    std::vector<QSet<QString>> open;
    // The last byte that was not blank; it helps to tell a key from a value.
    char last = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char byte = text[index];
        if (byte == '{' || byte == '[') {
            // Thirty-two containers may be open at once; the thirty-third is refused.
            if (open.size() == maxOpenContainers)
                return false;
            // Arrays get a set as well, so that each closing bracket has one to remove.
            open.emplace_back();
        } else if (byte == '}' || byte == ']') {
            if (last == ',' || open.empty())
                return false;
            open.pop_back();
        } else if (byte == '"') {
            const auto end = closingQuote(text, index);
            if (end == text.size())
                return false;
            // A key follows a brace or a comma and has a colon after it. In `{"a":["b","c"]}` the
            // "c" follows a comma but no colon comes next, so it is a value.
            const bool isKey = isOneOf(last, '{', ',') && beginsWithColon(text.sliced(end + 1));
            if (isKey && (open.empty() || !addKey(open.back(), text.sliced(index, end + 1 - index))))
                return false;
            // Jumps over the string, so that brackets and commas inside it are not counted.
            index = end;
        }
        if (!isBlank(byte))
            last = byte;
    }
    return open.empty();
}

std::optional<ControlRequest> parseControlRequest(const QByteArray& line)
{
    // The first line feed must be the last byte, so a second request in the same buffer is refused
    // rather than ignored.
    if (line.size() > maxControlRequestBytes || line.indexOf('\n') != line.size() - 1 || line.contains('\0') ||
        !decodeUtf8(line) || !uniqueKeys(line))
        return std::nullopt;

    const auto request = parseJsonObject(line);
    // With exactly two members and both of them looked up below, no unknown member can slip in.
    if (!request || request->size() != 2)
        return std::nullopt;
    const auto action = textAt(*request, "action");
    const auto* const params = objectAt(*request, "params");
    if (!action || action->isEmpty() || !params)
        return std::nullopt;
    return ControlRequest{*action, *params};
}

QByteArray controlReplyLine(const Reply& reply)
{
    if (reply.is_object() && fitsJson(reply)) {
        // The limit leaves out the line feed, so the longest line has 65,536 bytes.
        if (const auto bytes = toBytes(reply); bytes.size() <= maxControlReplyBytes)
            return bytes + '\n';
    }
    return R"({"ok":false,"error":"invalid_response"})"
           "\n";
}

std::optional<ControlRequest> readControlRequest(int socket)
{
    // One deadline covers the whole line; a sender that trickles bytes does not renew it.
    const Deadline deadline(requestTimeLimit);
    QByteArray line;
    std::optional<pid_t> writer;
    std::array<char, readChunkBytes> chunk;
    while (!line.contains('\n')) {
        // The last chunk may carry the line past the limit, which is why `parseControlRequest`
        // checks the size again.
        if (line.size() >= maxControlRequestBytes || deadline.hasPassed() || !waitUntilReadable(socket, deadline))
            return std::nullopt;
        const auto received = receiveWithSender(socket, chunk);
        // An interrupted or empty read goes back to the wait, where the deadline is tested.
        if (received.count < 0 && isOneOf(errno, EINTR, EAGAIN))
            continue;
        if (received.count <= 0)
            return std::nullopt;
        line.append(chunk.data(), received.count);
        // The first chunk sets the writer, and a different sender turns it to zero for good:
        // chunks from 7, 7, 9 and 7 give 7, 7, 0 and 0.
        writer = writer.value_or(received.sender) == received.sender ? received.sender : 0;
    }

    auto request = parseControlRequest(line);
    // `writer` is set by now, because the line began empty and the loop had to read at least once.
    if (request)
        request->writer = *writer;
    return request;
}

void writeControlReply(int socket, const Reply& reply)
{
    writeAll(socket, controlReplyLine(reply), Deadline(replyTimeLimit));
}

bool needsVerifiedPeer(const ControlRequest& request)
{
    const auto& action = request.action;
    // This case and the next depend on the parameters and return at once, so the tables do not
    // apply to them.
    if (action == "signals_configure")
        return hasKey(request.params, "modelLabel");
    if (isOneOf(action, DeviceStartPeer::preflight, "devices_setup"))
        return request.params.empty();
    return std::ranges::any_of(verifiedActions, [&](const char* name) { return action == name; }) ||
           std::ranges::any_of(verifiedFamilies, [&](const char* prefix) { return action.startsWith(prefix); }) ||
           DeviceStartBinding::actions.contains(action) || ZoomSelfMicBinding::actions.contains(action);
}

} // namespace sollerin
