#pragma once

#include "Sollerin/voices/SpeechAnalysis.h"
#include "platform/core/Json.h"
#include "platform/core/SerialQueue.h"

class QJSEngine;

namespace sollerin {

// Runs the lip-sync script on a thread of its own. The script is loaded once, and afresh after any failure.
class CueScript {
public:
    explicit CueScript(QString path);
    ~CueScript();

    static CueScript& shared();

    // Blocks; callable from any thread.
    std::optional<Json> score(const SpeechAnalysis& analysis);

private:
    bool load();
    std::optional<Json> call(const SpeechAnalysis& analysis);

    const QString path_;
    std::unique_ptr<QJSEngine> cues_;
    SerialQueue cueQueue_{"com.quorvanestudio.sollerin.cues"};
};

} // namespace sollerin
