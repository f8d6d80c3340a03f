/*
 * Talks JSON-RPC to a child process, one message to a line, over its input and output pipes. The
 * constructor completes the handshake before a tool can be called. A call is a request sent by
 * begin() and a wait in finish(), and results are kept by request number, so calls may overlap and
 * be answered in another order.
 */
#include "tests/support/Assistant.h"

#include "Sollerin/common/LaunchSettings.h"
#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "tests/support/InstalledApp.h"

namespace sollerin {
namespace {

constexpr auto patience = 120s;

} // namespace

Command Assistant::toolServer(const QStringList& arguments)
{
    const auto script = Bundle(InstalledApp::bundlePath()).resource("LocalRuntime/pairing/app-controls.mjs");
    // A node path that is unset or does not exist becomes an empty executable here, because
    // canonicalFilePath() answers an empty string for it.
    return {.executable = QFileInfo(launchSettings().nodePath.value_or("")).canonicalFilePath(),
            .arguments = QStringList{script} + arguments,
            .environment = {{"HOME", folders::home()}},
            .input = Command::Stream::pipe,
            .output = Command::Stream::pipe,
            .errors = Command::Stream::inherited};
}

Assistant::Assistant(Command command)
    : process_(ChildProcess::launch(command).value())
{
    // Waits for the answer, since the notification below may follow only then.
    resultOf(send("initialize", {{"protocolVersion", "2025-06-18"},
                                 {"capabilities", Json::object()},
                                 {"clientInfo", {{"name", "test"}, {"version", "1"}}}}));
    writeAll(process_.input.get(), toLine(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}));
}

Reply Assistant::call(const QString& tool, const Json& arguments)
{
    return finish(begin(tool, arguments));
}

int Assistant::begin(const QString& tool, const Json& arguments)
{
    return send("tools/call", {{"name", tool}, {"arguments", arguments.is_null() ? Json::object() : arguments}});
}

Reply Assistant::finish(int call)
{
    Json result = resultOf(call);
    // A tool's reply is JSON inside a text member, so it is parsed a second time. Missing or
    // unreadable text gives null.
    return parseJson(asText(result["content"][0]["text"]).value_or("").toUtf8()).value_or(nullptr);
}

void Assistant::cancel(int call)
{
    writeAll(
        process_.input.get(),
        toLine(Json{{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", call}}}}));
}

Reply Assistant::await(const QString& tool, const Json& arguments, const Json& members)
{
    const Deadline deadline(60s);
    while (true) {
        const Reply reply = call(tool, arguments);
        // Laying the members over the reply must change nothing: {"a":1,"b":2} satisfies {"a":1}
        // but not {"a":2}.
        if (reply.is_object() && merged(reply, members) == reply)
            return reply;
        if (deadline.hasPassed()) {
            ADD_FAILURE() << tool.toStdString() << " never answered " << members << " but " << reply;
            return reply;
        }
        // The condition never holds, so this is a pause of 50 ms between calls.
        std::ignore = waitUntil([] { return false; }, 50ms);
    }
}

int Assistant::send(const QString& method, const Json& params)
{
    // Numbers start at 1, which leaves 0 for messages that have none.
    writeAll(process_.input.get(),
             toLine(Json{{"jsonrpc", "2.0"}, {"id", ++lastRequest_}, {"method", method}, {"params", params}}));
    return lastRequest_;
}

Json Assistant::resultOf(int request)
{
    // The main loop is drained in the loop's last clause so that it also runs after a continue, at
    // least about every 5 ms while nothing arrives.
    for (const Deadline deadline(patience); !results_.contains(request) && !deadline.hasPassed(); drainMainLoop()) {
        if (!waitUntilReadable(process_.output.get(), Deadline(5ms)))
            continue;
        const auto bytes = readSome(process_.output.get()).value_or("");
        // Nothing read from a readable pipe means that it has closed or failed, so waiting longer
        // is of no use.
        if (bytes.isEmpty())
            break;
        lines_.append(bytes);
        while (const auto line = lines_.next()) {
            Json message = parseJsonObject(*line).value_or(Json::object());
            // Results of other calls stay here until their own finish(). An error answer has no
            // result and is stored as null.
            results_[integerAt(message, "id").value_or(0)] = message["result"];
        }
    }
    // Taking the result out means that each call can be finished only once.
    const auto result = results_.extract(request);
    return result ? result.mapped() : Json();
}

} // namespace sollerin
