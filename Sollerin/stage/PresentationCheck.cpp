#include "Sollerin/stage/PresentationScreen.h"

#include "Sollerin/stage/PictureWindow.h"
#include "Sollerin/stage/ScreenPage.h"
#include "platform/access/WindowServer.h"
#include "platform/core/Defaults.h"
#include "platform/core/SerialQueue.h"
#include "platform/ui/Kit.h"

#include <QEventLoop>
#include <QPointer>

namespace sollerin {
namespace {

constexpr auto publicAddress = "https://example.com/page";

bool rulesHold()
{
    const QStringList refused = {"file:///etc/hosts",
                                 "https://user:secret@example.com/",
                                 "https://127.0.0.1/",
                                 "https://[::1]/",
                                 "https://0x7f000001/",
                                 "https://printer.local/",
                                 "https://wiki.internal/",
                                 "https://example.com:8443/",
                                 "http://example.com/",
                                 "https://example.com/?query",
                                 "https://example.com/#fragment",
                                 "https://example.com/\n--config",
                                 "https://%65xample.com/"};
    constexpr std::uint32_t closed[] = {0x7F000001, 0x0A000001, 0x64400001, 0xC0A80101,
                                        0xA9FEA9FE, 0xAC100001, 0xE0000001};
    const QByteArray found = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n";

    return ScreenPage::url(publicAddress) &&
           std::ranges::none_of(refused, [](const QString& text) { return ScreenPage::url(text).has_value(); }) &&
           std::ranges::none_of(closed, ScreenPage::isPublic) && ScreenPage::isPublic(0x08080808) &&
           ScreenPage::document(found + "\r\n<p>Fixture</p>") == "<p>Fixture</p>" &&
           !ScreenPage::document(found + "Content-Disposition: attachment\r\n\r\nNo") &&
           !ScreenPage::document("HTTP/1.1 302 Found\r\nContent-Type: text/html\r\n\r\nNo");
}

bool spinUntil(Seconds limit, const std::function<bool()>& condition)
{
    const Deadline deadline(limit);
    while (!condition() && !deadline.hasPassed()) {
        QEventLoop loop;
        Timer pause;
        pause.once(20ms, [&] { loop.quit(); });
        loop.exec();
    }
    return condition();
}

} // namespace

// Takes one screen through its whole life. Each stage starts from where the one before left it.
class PresentationCheck {
public:
    bool run()
    {
        return refusesWhileClosed() && opensInBackground() && isShareable() && presentsOnlyTheCurrentPreview() &&
               blanks() && rendersOffline() && dropsOvertakenPreviews() && closes();
    }

private:
    bool command(const QString& action, const Json& params = Json::object(), std::optional<Refusal> refusal = {})
    {
        return screen_.control(action, params, screen_.backgrounded_) == (refusal ? refuse(*refusal) : succeed());
    }

    bool state(const QString& screen, int height = 720, const QString& audience = {}) const
    {
        const QString preview = screen == "preview" ? "ready" : screen == "loading" ? "loading" : "none";
        Json expected = {{"screen", screen},
                         {"screenHeight", height},
                         {"screenAudience", audience.isEmpty() ? screen : audience},
                         {"screenPreview", preview},
                         {"screenReceiver", "unknown"}};
        if (screen == "preview")
            expected["previewID"] = previewID();
        return screen_.controlStatus() == expected;
    }

    QString previewID() const { return textAt(screen_.controlStatus(), "previewID").value_or(QString()); }
    bool isStale(const QString& id) { return command("screen_present", {{"previewID", id}}, Refusal::stale); }
    bool shows(const QImage& image) const { return screen_.audience_->picture().cacheKey() == image.cacheKey(); }
    bool showsSlate() { return shows(screen_.slate()); }
    bool controlsHidden() const { return screen_.controls_ && !screen_.controls_->window->isVisible(); }
    bool canPresent() const { return screen_.controls_->presentButton->isEnabled(); }

    std::optional<ListedWindow> listed() const
    {
        const auto window = ListedWindow::of(screen_.audience_->winId());
        return window && window->title == "Sollerin™ Screen" && window->normalLayer && window->onScreen ? window
                                                                                                        : std::nullopt;
    }

    bool refusesWhileClosed()
    {
        const Json badSizes[] = {
            {{"height", "720"}}, {{"height", true}}, {{"height", 720.1}}, {{"height", 720}, {"share", true}}};
        return state("closed") && command("screen_test", Json::object(), Refusal::unavailable) &&
               command("screen_open", {{"force", true}}, Refusal::invalid) &&
               command("screen_size", {{"height", 1080}}) && state("closed", 1080) &&
               std::ranges::all_of(
                   badSizes, [this](const Json& size) { return command("screen_size", size, Refusal::invalid); }) &&
               state("closed", 1080) && command("screen_size", {{"height", 720}});
    }

    bool opensInBackground()
    {
        screen_.setBackground(true);
        if (!command("screen_open") || !state("blank") || !controlsHidden())
            return false;
        screen_.show();
        return controlsHidden() && screen_.audience_->isVisible() && !screen_.audience_->isActiveWindow() &&
               command("screen_size", {{"height", 1080}}) && state("blank", 1080) &&
               command("screen_size", {{"height", 720}}) && controlsHidden();
    }

    bool isShareable()
    {
        const QPointer audience = screen_.audience_.get();
        const QPointer controls = screen_.controls_->window;
        screen_.setBackground(false);
        if (!audience->isVisible() || !controls->isVisible())
            return false;
        screen_.show();
        return spinUntil(2s, [this] { return listed().has_value(); }) &&
               spinUntil(5s, [this] { return listed().value_or(ListedWindow()).shareable; }) &&
               audience == screen_.audience_.get() && controls == screen_.controls_->window && audience->isInert() &&
               audience->frameGeometry().width() * 9 == audience->frameGeometry().height() * 16 && showsSlate() &&
               !canPresent();
    }

    bool presentsOnlyTheCurrentPreview()
    {
        if (!command("screen_preview", {{"url", "http://127.0.0.1/"}}, Refusal::invalid) ||
            !command("screen_preview", {{"url", publicAddress}, {"present", true}}, Refusal::invalid) ||
            !command("screen_test") || !state("preview", 720, "blank"))
            return false;
        const auto first = previewID();
        if (!command("screen_test") || !screen_.staged_)
            return false;

        const auto [image, second] = *screen_.staged_;
        shown_ = image;
        return second != first && isStale(first) && command("screen_present", {{"previewID", 42}}, Refusal::invalid) &&
               command("screen_present", {{"previewID", second}, {"force", true}}, Refusal::invalid) && showsSlate() &&
               canPresent() && command("screen_present", {{"previewID", second}}) && state("presented") &&
               isStale(second) && shows(image) && !canPresent();
    }

    bool blanks()
    {
        screen_.setBackground(true);
        if (!controlsHidden() || !screen_.audience_->isVisible() || !shows(shown_) || !command("screen_blank") ||
            !state("blank") || !controlsHidden())
            return false;
        screen_.setBackground(false);
        screen_.present();
        return showsSlate() && !screen_.staged_;
    }

    bool rendersOffline()
    {
        screen_.renderPage("<body style='background:#e6faf0'><h1>Offline preview</h1></body>");
        if (!state("loading", 720, "blank") || !spinUntil(8s, [this] { return !screen_.browser_; }) ||
            !state("preview", 720, "blank") || !showsSlate())
            return false;
        shown_ = screen_.staged_->image;
        screen_.present();
        return shown_.pixelColor(shown_.rect().center()) == QColor(0xe6faf0) && shows(shown_) &&
               command("screen_test") && state("preview", 720, "presented") && shows(shown_);
    }

    bool dropsOvertakenPreviews()
    {
        const auto overtaken = previewID();
        screen_.controls_->address->changed();
        screen_.present();
        if (screen_.staged_ || !shows(shown_) || !state("presented") || !isStale(overtaken))
            return false;
        screen_.renderPage("<h1>Cancelled</h1>");
        if (!state("loading", 720, "presented") || !shows(shown_))
            return false;
        screen_.blank();
        return state("blank") && !screen_.browser_ && showsSlate();
    }

    bool closes()
    {
        screen_.controls_->window->performClose();
        if (screen_.controls_ || screen_.audience_)
            return false;
        screen_.show();
        if (!showsSlate() || screen_.staged_ || !command("screen_test"))
            return false;
        const auto id = previewID();
        return !id.isEmpty() && command("screen_stop") && state("closed") && command("screen_open") && state("blank") &&
               isStale(id) && command("screen_stop") && command("screen_stop") && !screen_.controls_ && state("closed");
    }

    // In memory, so that the check leaves nothing behind.
    Defaults preferences_;
    PresentationScreen screen_{preferences_};
    QImage shown_;
};

bool PresentationScreen::selfTest()
{
    return isMainThread() && rulesHold() && PresentationCheck().run();
}

} // namespace sollerin
