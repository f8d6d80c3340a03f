#pragma once

#include "platform/core/Json.h"
#include "platform/core/Lifetime.h"

#include <QSize>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>

class QWidget;

namespace sollerin {

// One confined page in a web view. All that it can load is what `serve` answers on the "sollerin" scheme: it has no
// network, no files, no storage that outlasts it, no devices and no further windows. The engine starts with the first
// page. Main thread; callbacks come on a turn of their own, so each may destroy the page.
class WebPage {
public:
    struct Resource {
        QByteArray type;
        QByteArray bytes;
    };
    enum class Refusal { unsupportedURL, fileDoesNotExist };
    using Response = std::expected<Resource, Refusal>;

    struct Options {
        QUrl home;
        std::function<Response(const QByteArray& method, const QUrl& url)> serve;
        QSize size{640, 360};
        bool scripts = true;
        // Runs in the main frame before the page's own scripts.
        QString startScript;
        // The page sends a dictionary with `window.channels.NAME.post(message)`.
        QString channel;
        // Without it the page is loaded once and can go nowhere, not even to itself again.
        std::function<bool(const QUrl&)> allowsNavigation;
    };

    // The engine refuses to run as root, and needs a display. Where it cannot run, every page fails.
    static bool engineAvailable();

    explicit WebPage(Options options);
    ~WebPage();

    std::function<void(const Json& message)> onMessage;
    std::function<void()> onLoaded;
    // The page did not load, or its process ended.
    std::function<void()> onFailure;

    // For the owner to place; it is deleted with the page.
    QWidget* view() const;

    // Calls a global function of the page. `done` always comes, with none unless the function answered a text.
    void call(const QString& function, const Json& argument, std::function<void(std::optional<QString>)> done = {});
    // Only once the page has loaded.
    void setZoom(double factor);

private:
    class Engine;

    std::unique_ptr<Engine> engine_;
    Lifetime lifetime_;
};

} // namespace sollerin
