#pragma once

#include "platform/core/Lifetime.h"

#include <QString>
#include <functional>

namespace sollerin {

// The request to enable the webcam, with the user's approval, and the sentences that say how it went. Main thread.
class CameraActivation {
public:
    std::function<void(const QString&)> report;

    // Does nothing while a request is under way, or when the camera components are not installed.
    void activate();

private:
    void install();
    void finish(const QString& text);

    bool pending_ = false;
    Lifetime lifetime_;
};

} // namespace sollerin
