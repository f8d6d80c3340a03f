#pragma once

#include "platform/core/ChildProcess.h"
#include "platform/core/Json.h"
#include "platform/core/Pipes.h"

namespace sollerin {

// The bridge process of one voice session and its two pipes of JSON lines. Main thread; it never blocks, and may be
// destroyed from its own callbacks. Destroying it closes the bridge's input and gives it a moment to leave.
class VoiceBridge {
public:
    struct Options {
        Command command;
        // The bridge's private folder, which is removed once the bridge has gone. Empty when it has none.
        QString folder;
        qsizetype maxLineBytes;
        std::function<void(const Json&)> onEvent;
        // The output ended, or held something other than an object on a line.
        std::function<void()> onEnded;
        std::function<void()> onWriteFailed;
    };

    // Null when the process cannot be launched.
    static std::unique_ptr<VoiceBridge> launch(Options options);

    VoiceBridge(ChildProcess child, Options options);
    ~VoiceBridge();

    void send(const Json& action) { writer_.write(toLine(action)); }
    bool isRunning() const { return child_.isRunning(); }
    void terminate() const { child_.terminate(); }

private:
    void takeLine(const QByteArray& line);

    ChildProcess child_;
    Options options_;
    PipeWriter writer_;
    LineReader reader_;
};

} // namespace sollerin
