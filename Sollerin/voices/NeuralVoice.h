#pragma once

#include "Sollerin/voices/AvatarVoice.h"
#include "Sollerin/voices/VoiceEngine.h"
#include "platform/core/SerialQueue.h"

namespace sollerin {

// The client of one sandboxed speech worker, for one engine and one host. It keeps no deadline: an owner that needs
// one cancels it. Usable from any thread; completions come on the main thread.
class NeuralVoice {
public:
    NeuralVoice(VoiceEngine engine, LocalHost host);
    ~NeuralVoice();

    // Starts the worker ahead of the first render.
    void warm(std::function<void(bool ready)> completion = {});
    bool readyForSwitch() const;

    // `source` must be fresh. `done` is not called once this voice is cancelled or released, or the source cancelled.
    void render(const QString& text, const std::shared_ptr<AvatarVoice>& source, AvatarVoice::Done done);

    // Ends the worker for good.
    void cancel();

    VoiceEngine engine() const;
    LocalHost host() const;

private:
    class Worker;

    const std::shared_ptr<Worker> worker_;
    SerialQueue queue_{"com.quorvanestudio.sollerin.local-synthesis"};
};

} // namespace sollerin
