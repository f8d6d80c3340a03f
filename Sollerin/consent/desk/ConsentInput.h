#pragma once

#include "Sollerin/consent/desk/ConsentSpeech.h"
#include "platform/core/Timer.h"

namespace sollerin {

class ConsentWindow;
class DeviceAudio;

// Records one person's spoken answer and has it checked. A route that changes at any point, even during the check,
// makes the answer uncertain. Main thread.
class ConsentInput {
public:
    using Completion = std::function<void(ConsentSpeech::Verdict)>;

    ConsentInput();
    ~ConsentInput();

    // When it answers true, `completion` is called exactly once unless `cancel` comes first; otherwise never.
    bool start(std::shared_ptr<DeviceAudio> route, Completion completion);
    void cancel();

private:
    void check();
    void complete(ConsentSpeech::Verdict verdict);

    ConsentSpeech speech_;
    std::unique_ptr<ConsentWindow> window_;
    Completion completion_;
    Timer watch_;
    Lifetime lifetime_;
};

} // namespace sollerin
