#include "platform/web/PageSnapshot.h"

#include <QWidget>

namespace sollerin {
namespace {

constexpr auto lookInterval = 60ms;

// The engine does not say when it has painted, and an unpainted view looks like an empty page. So a mark is put on the
// loaded page and taken off again, and the first picture without it is the one. As a modal dialog the mark lies above
// everything that the page can style, and it reaches the probed point only once the zoom is in force.
constexpr QRgb markColor = 0xFFC713E9;
constexpr double probeX = 250;
constexpr auto addMark = R"(
    globalThis.mark = document.documentElement.appendChild(document.createElement("dialog"));
    mark.style = ["all: initial", "position: fixed", "inset: 0 auto auto 0", "width: " + 256 / getComputedStyle(document.documentElement).zoom + "px", "height: 100%", "background: #c713e9"]
        .map(rule => rule + " !important;").join("");
    mark.showModal();)";

WebPage::Options optionsFor(const QByteArray& html, QSize size, double zoom)
{
    const QUrl home("sollerin://snapshot/");
    const auto serve = [html, home](const QByteArray& method, const QUrl& url) -> WebPage::Response {
        if (method != "GET" || url != home)
            return std::unexpected(WebPage::Refusal::unsupportedURL);
        return WebPage::Resource{"text/html", html};
    };
    return {.home = home, .serve = serve, .size = size, .zoom = zoom, .scripts = false};
}

} // namespace

PageSnapshot::PageSnapshot(const QByteArray& html, QSize viewport, int pictureWidth, std::function<void(QImage)> done)
    : size_(viewport * pictureWidth / viewport.width())
    , viewportWidth_(viewport.width())
    , done_(std::move(done))
    , page_(optionsFor(html, size_, double(pictureWidth) / viewport.width()))
{
    page_.onLoaded = [this] {
 page_.runIsolated(addMark);
 timer_.repeat(lookInterval, [this] { look(); }); };
    page_.onFailure = [this] { finish({}); };
    page_.view()->setAttribute(Qt::WA_DontShowOnScreen);
    page_.view()->setAttribute(Qt::WA_QuitOnClose, false);
    page_.view()->show();
}

void PageSnapshot::look()
{
    const auto picture = page_.view()->grab().toImage();
    if (picture.isNull())
        return finish({});
    const bool marked = picture.pixel(probeX * picture.width() / viewportWidth_, picture.height() / 2) == markColor;
    if (marked && !std::exchange(markSeen_, true))
        page_.runIsolated("mark.remove()");
    else if (!marked && markSeen_)
        finish(picture.convertToFormat(QImage::Format_RGB32).scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void PageSnapshot::finish(const QImage& picture)
{
    timer_.stop();
    notify(std::exchange(done_, nullptr), picture);
}

} // namespace sollerin
