#pragma once

#include "Sollerin/common/Reply.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/LineBuffer.h"

namespace sollerin {

// A chat assistant's end of the installed tool server, which runs as this program's child. The main run loop turns
// while a call waits. Destroying it is the assistant quitting.
class Assistant {
public:
    // The tool server as the README has it registered.
    static Command toolServer(const QStringList& arguments = {"mcp"});

    explicit Assistant(Command command = toolServer());

    // The tool's reply; null when the tool server gave none.
    Reply call(const QString& tool, const Json& arguments = Json::object());
    // The same in two halves, for a tool that waits for something that the test has yet to do.
    int begin(const QString& tool, const Json& arguments = Json::object());
    Reply finish(int call);
    void cancel(int call);
    // Calls a tool again and again until its reply has all of these members. Answers the last reply.
    Reply await(const QString& tool, const Json& arguments, const Json& members);

    pid_t pid() const { return process_.pid(); }

private:
    int send(const QString& method, const Json& params);
    Json resultOf(int request);

    ChildProcess process_;
    LineBuffer lines_{1 << 22};
    int lastRequest_ = 0;
    std::map<std::int64_t, Json> results_;
};

} // namespace sollerin
