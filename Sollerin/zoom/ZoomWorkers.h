#pragma once

#include "platform/core/SerialQueue.h"

#include <functional>

// The threads on which Zoom's interface is read. Their work asks the main thread questions, so the main thread must
// never wait for it: the queues last as long as the process and are never joined.
namespace sollerin::ZoomWorkers {

SerialQueue& receiver();
SerialQueue& muteButton();
SerialQueue& evidence();

// From a worker: the answer of `check` on the main thread, or false when none came before the uptime `until`.
bool askMainThread(std::function<bool()> check, double until);

} // namespace sollerin::ZoomWorkers
