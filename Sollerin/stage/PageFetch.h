#pragma once

#include "Sollerin/stage/ScreenPage.h"
#include "platform/core/Lifetime.h"

namespace sollerin {

// Resolves and fetches one public page in the background. Main thread; destroying it ends the fetch.
class PageFetch {
public:
    // `done` gets the page's body, or none after any refusal or failure. It may destroy the fetch.
    PageFetch(const ScreenPage::Address& address, std::function<void(std::optional<QString>)> done);

private:
    Lifetime lifetime_;
};

} // namespace sollerin
