#pragma once

#include <QImage>
#include <QWidget>

namespace sollerin {

// A window that is nothing but a picture, and takes neither keys nor clicks. It has no frame, yet stays a managed
// window with a title, or the share pickers of meeting programs would pass it over.
class PictureWindow : public QWidget {
public:
    PictureWindow(const QString& title, QSize size, const QColor& background);

    const QImage& picture() const { return picture_; }
    // On screen before this returns.
    void setPicture(const QImage& picture);
    void center();
    bool isInert() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QColor background_;
    QImage picture_;
};

} // namespace sollerin
