#include "platform/web/PageSnapshot.h"

#include <QWidget>

namespace sollerin {
namespace {

constexpr auto lookInterval = 100ms;
// The engine does not say when it has painted, and an unpainted view looks like an empty page. After this many looks
// the page is taken as it is, be it empty or never at rest.
constexpr int maxLooks = 30;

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

bool isPlain(const QImage& picture)
{
    const auto* first = reinterpret_cast<const QRgb*>(picture.constBits());
    return std::all_of(first, first + picture.width() * picture.height(),
                       [first](QRgb pixel) { return pixel == *first; });
}

} // namespace

PageSnapshot::PageSnapshot(const QByteArray& html, QSize viewport, int pictureWidth, std::function<void(QImage)> done)
    : size_(viewport * pictureWidth / viewport.width())
    , done_(std::move(done))
    , page_(optionsFor(html, size_, double(pictureWidth) / viewport.width()))
{
    page_.onLoaded = [this] { timer_.repeat(lookInterval, [this] { look(); }); };
    page_.onFailure = [this] { finish({}); };
    page_.view()->setAttribute(Qt::WA_DontShowOnScreen);
    page_.view()->setAttribute(Qt::WA_QuitOnClose, false);
    page_.view()->show();
}

void PageSnapshot::look()
{
    const auto picture = page_.view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const bool settled = !picture.isNull() && picture == previous_ && !isPlain(picture);
    previous_ = picture;
    if (settled || ++looks_ >= maxLooks)
        finish(picture.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void PageSnapshot::finish(const QImage& picture)
{
    timer_.stop();
    notify(std::exchange(done_, nullptr), picture);
}

} // namespace sollerin
