/*
 * Chains one recording and one recognition into a single verdict. `start` opens the window, whose
 * end is posted to the main thread; `check` then takes the samples and passes them to the
 * recognizer, and `complete` tears everything down before it reports.
 */
#include "Sollerin/consent/desk/ConsentInput.h"

#include "Sollerin/consent/desk/ConsentWindow.h"

namespace sollerin {
namespace {

using Verdict = ConsentSpeech::Verdict;

constexpr auto watchPeriod = 250ms;

} // namespace

ConsentInput::ConsentInput() = default;
ConsentInput::~ConsentInput() = default;

bool ConsentInput::start(std::shared_ptr<DeviceAudio> route, Completion completion)
{
    if (window_ || !ConsentSpeech::available())
        return false;
    auto window = std::make_unique<ConsentWindow>(std::move(route));
    if (!window->start([recorded = lifetime_.guard([this] { check(); })] { postToMain(recorded); }))
        return false;
    window_ = std::move(window);
    completion_ = std::move(completion);
    return true;
}

void ConsentInput::check()
{
    auto pcm = window_->take();
    if (!pcm)
        return complete(Verdict::uncertain);

    // Polls the route while the recognizer works, so a lost route ends the check within about 250
    // ms.
    watch_.repeat(watchPeriod, [this] {
        if (!window_->valid())
            complete(Verdict::uncertain);
    });
    speech_.recognize({.pcm = std::move(*pcm), .rate = LivePCM::wireRate},
                      [this](Verdict verdict) { complete(window_->valid() ? verdict : Verdict::uncertain); });
}

void ConsentInput::complete(Verdict verdict)
{
    // Moved out first, because `cancel` empties `completion_`. Called last, it finds `window_`
    // empty, as `start` requires.
    const Completion completion = std::move(completion_);
    cancel();
    completion(verdict);
}

void ConsentInput::cancel()
{
    lifetime_.revoke();
    watch_.stop();
    window_.reset();
    speech_.cancel();
    completion_ = {};
}

} // namespace sollerin
