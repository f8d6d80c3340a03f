#pragma once

#include "platform/core/ChildProcess.h"
#include "platform/core/Json.h"

namespace sollerin {

// A chat that takes part in a voice session as an assistant does: by running the pairing script.
class ScriptChat {
public:
    // One running command.
    class Call {
    public:
        explicit Call(ChildProcess process)
            : process_(std::move(process))
        {
        }

        // Turns the main run loop until the command has printed its answer.
        Json answer();

    private:
        ChildProcess process_;
    };

    Call run(const QString& command, const Json& question = {}, const QString& text = {}) const;

    QString script;
    QString code;
    QString client = "codex";
    QString session = "thread-1";
};

} // namespace sollerin
