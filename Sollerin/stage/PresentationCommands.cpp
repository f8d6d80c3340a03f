#include "Sollerin/stage/PresentationScreen.h"

#include "Sollerin/stage/ScreenPage.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Text.h"
#include "platform/ui/Fields.h"

namespace sollerin {

Json PresentationScreen::controlStatus() const
{
    const QString audience = isClosed() ? "closed" : presenting() ? "presented" : "blank";
    Json status = {{"screen", audience},
                   {"screenAudience", audience},
                   {"screenPreview", "none"},
                   {"screenReceiver", "unknown"},
                   {"screenHeight", outputHeight()}};
    if (isClosed())
        return status;
    if (timeout_.isActive() || fetch_ || browser_)
        status.update({{"screen", "loading"}, {"screenPreview", "loading"}});
    else if (staged_)
        status.update({{"screen", "preview"}, {"screenPreview", "ready"}, {"previewID", staged_->id}});
    return status;
}

Reply PresentationScreen::control(const QString& action, const Json& params, bool background)
{
    if (!isMainThread())
        return refuse(Refusal::unavailable);
    if (action == "screen_preview")
        return previewCommand(params);
    if (action == "screen_present")
        return presentCommand(params);
    if (action == "screen_size") {
        const auto height = wholeNumberAt(params, "height");
        if (params.size() != 1 || !isOneOf(height, 720, 1080))
            return refuse(Refusal::invalid);
        changeSize(*height);
        return succeed();
    }

    if (!isOneOf(action, "screen_open", "screen_stop", "screen_test", "screen_blank"))
        return refuse(Refusal::unsupported);
    if (!params.empty())
        return refuse(Refusal::invalid);
    if (action == "screen_open") {
        setBackground(background);
        show();
        // A close that arrives while the windows come up leaves nothing open.
        if (!hasBothWindows())
            return refuse(Refusal::unavailable);
    } else if (action == "screen_stop") {
        stop();
    } else if (!hasBothWindows()) {
        return refuse(Refusal::unavailable);
    } else {
        action == "screen_test" ? testSlide() : blank();
    }
    return succeed();
}

Reply PresentationScreen::previewCommand(const Json& params)
{
    const auto address = textAt(params, "url");
    if (params.size() != 1 || !address || !ScreenPage::url(*address))
        return refuse(Refusal::invalid);
    if (!hasBothWindows())
        return refuse(Refusal::unavailable);
    controls_->address->setText(*address);
    previewPage(*address);
    return succeed();
}

Reply PresentationScreen::presentCommand(const Json& params)
{
    const auto id = textAt(params, "previewID");
    if (params.size() != 1 || !id || !matchesWhole(*id, "[0-9A-F]{16}"))
        return refuse(Refusal::invalid);
    if (!hasBothWindows())
        return refuse(Refusal::unavailable);
    if (!staged_ || staged_->id != *id)
        return refuse(Refusal::stale);
    present();
    return succeed();
}

} // namespace sollerin
