#include "Sollerin/zoom/ZoomWorkers.h"

#include <future>

namespace sollerin::ZoomWorkers {

SerialQueue& receiver()
{
    static auto& queue = *new SerialQueue("sollerin.receiver.settings");
    return queue;
}

SerialQueue& muteButton()
{
    static auto& queue = *new SerialQueue("com.quorvanestudio.sollerin.zoom-self");
    return queue;
}

SerialQueue& evidence()
{
    static auto& queue = *new SerialQueue("sollerin.meeting-evidence");
    return queue;
}

bool askMainThread(std::function<bool()> check, double until)
{
    // Shared, so that a question that the main thread drops at exit is simply never answered.
    const auto promise = std::make_shared<std::promise<bool>>();
    auto answer = promise->get_future();
    postToMain([promise, check = std::move(check)] { promise->set_value(check()); });
    return answer.wait_for(Seconds(until - uptime())) == std::future_status::ready && answer.get();
}

} // namespace sollerin::ZoomWorkers
