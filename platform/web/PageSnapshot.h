#pragma once

#include "platform/core/Timer.h"
#include "platform/web/WebPage.h"

#include <QImage>

namespace sollerin {

// Photographs the top of an untrusted document, laid out off screen with no scripts and nothing else to load.
// Main thread. The owner sets the deadline: destroying it abandons the picture.
class PageSnapshot {
public:
    // The picture is wider than the viewport. `done` comes once, on a later turn, with a null picture after a failure.
    // It may destroy the snapshot.
    PageSnapshot(const QByteArray& html, QSize viewport, int pictureWidth, std::function<void(QImage)> done);

private:
    void look();
    void finish(const QImage& picture);

    const QSize size_;
    const double zoom_;
    std::function<void(QImage)> done_;
    WebPage page_;
    bool markSeen_ = false;
    Timer timer_;
};

} // namespace sollerin
