/*
 * Runs the pairing script in a node process of its own and reads the JSON that it prints. run()
 * hands over the text and returns without waiting, and the Call it returns owns the process until
 * answer() collects the result.
 */
#include "tests/support/chat/ScriptChat.h"

#include "Sollerin/common/LaunchSettings.h"
#include "tests/support/main/Testing.h"

namespace sollerin {

Json ScriptChat::Call::answer()
{
    // A command that does not end in time gives a null answer, as does output that is not JSON.
    if (!waitUntil([this] { return !process_.isRunning(); }))
        return {};
    return parseJson(readToEnd(process_.output.get(), 1 << 16).value_or(QByteArray())).value_or(Json());
}

ScriptChat::Call ScriptChat::run(const QString& command, const Json& question, const QString& text) const
{
    Command node{.executable = launchSettings().nodePath.value(),
                 .arguments = {script, client, command, code},
                 .environment = {{"HOME", qEnvironmentVariable("HOME")}, {"CODEX_THREAD_ID", session}},
                 .input = Command::Stream::pipe,
                 .output = Command::Stream::pipe};
    // The turn is the last argument and is left out when the question names none.
    if (const auto turn = textAt(question, "turnId"))
        node.arguments << *turn;
    ChildProcess process = ChildProcess::launch(node.grantDesktop()).value();
    writeAll(process.input.get(), text.toUtf8() + '\n');
    // Closing the pipe marks the end of the text for a script that reads its input to the end.
    process.input.close();
    return Call(std::move(process));
}

} // namespace sollerin
