#include "Sollerin/stage/PictureWindow.h"

#include "platform/ui/Drawing.h"

#include <QCloseEvent>
#include <QPainter>
#include <QScreen>

namespace sollerin {
namespace {

constexpr Qt::WindowFlags inert = Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;

} // namespace

PictureWindow::PictureWindow(const QString& title, QSize size, const QColor& background)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | inert)
    , background_(background)
{
    setWindowTitle(title);
    setAccessibleName(title);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(size);
    center();
}

void PictureWindow::setPicture(const QImage& picture)
{
    picture_ = picture;
    repaint();
}

void PictureWindow::center()
{
    move(screen()->availableGeometry().center() - rect().center());
}

bool PictureWindow::isInert() const
{
    return (windowFlags() & inert) == inert && !isActiveWindow();
}

void PictureWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    if (picture_.isNull())
        return;
    const auto area = ui::fitted(picture_.size(), rect());
    painter.drawImage(area, picture_.scaled((area.size() * devicePixelRatio()).toSize(), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation));
}

void PictureWindow::closeEvent(QCloseEvent* event)
{
    // Only its owner ends it, who would otherwise go on reporting a picture that nobody sees.
    event->setAccepted(!event->spontaneous());
}

} // namespace sollerin
