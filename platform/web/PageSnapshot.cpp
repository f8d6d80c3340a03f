#include "platform/web/PageSnapshot.h"

#include <QWidget>

namespace sollerin {
namespace {

constexpr auto lookInterval = 60ms;

// The engine does not say when it has painted, and an unpainted view looks like an empty page. So the document shows
// nothing but a marking colour for as long as it is wider than the viewport, which it is until it is zoomed; the first
// picture after that colour is the one. The first layer's important rules win over any of the document's own.
constexpr QRgb markColor = 0xFFC713E9;

QByteArray withMark(const QByteArray& html, int viewportWidth)
{
    return "<!doctype html><style>@layer { @media (min-width: " + QByteArray::number(viewportWidth + 2) +
           "px) { :root { all: initial !important; background: #c713e9 !important } :root > *, :root::before, :root::after { display: none !important } } }</style>" +
           html;
}

WebPage::Options optionsFor(const QByteArray& html, QSize size)
{
    const QUrl home("sollerin://snapshot/");
    const auto serve = [html, home](const QByteArray& method, const QUrl& url) -> WebPage::Response {
        if (method != "GET" || url != home)
            return std::unexpected(WebPage::Refusal::unsupportedURL);
        return WebPage::Resource{"text/html", html};
    };
    return {.home = home, .serve = serve, .size = size, .scripts = false};
}

} // namespace

PageSnapshot::PageSnapshot(const QByteArray& html, QSize viewport, int pictureWidth, std::function<void(QImage)> done)
    : size_(viewport * pictureWidth / viewport.width())
    , zoom_(double(pictureWidth) / viewport.width())
    , done_(std::move(done))
    , page_(optionsFor(withMark(html, viewport.width()), size_))
{
    page_.onLoaded = [this] { timer_.repeat(lookInterval, [this] { look(); }); };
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
    const bool marked = picture.pixel(picture.rect().center()) == markColor;
    if (marked) {
        // The engine can drop a zoom that comes while it still settles the page, so it is asked again until the page
        // shows it.
        markSeen_ = true;
        page_.setZoom(zoom_);
    } else if (markSeen_) {
        finish(picture.convertToFormat(QImage::Format_RGB32)
                   .scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
}

void PageSnapshot::finish(const QImage& picture)
{
    timer_.stop();
    notify(std::exchange(done_, nullptr), picture);
}

} // namespace sollerin
