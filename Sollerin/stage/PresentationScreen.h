#pragma once

#include "Sollerin/common/Reply.h"
#include "platform/core/Timer.h"
#include "platform/ui/Forward.h"

#include <QImage>

namespace sollerin {

class Defaults;
class PageFetch;
class PageSnapshot;
class PictureWindow;

// The window to share in a meeting, and the private controls beside it. The audience sees one still picture: the
// privacy slate, one that was first staged in the private preview, or one that the private stage projects. With no
// windows it also serves as the private stage's page reader. Main thread.
class PresentationScreen {
public:
    explicit PresentationScreen(Defaults& preferences);
    ~PresentationScreen();

    // Drives a screen of its own through the rules, the commands and an offline render, with real windows.
    static bool selfTest();

    void show();
    void stop();
    // In the background the controls stay hidden.
    void setBackground(bool background);
    // There is no audience window.
    bool isClosed() const { return !audience_; }
    // The audience sees something other than the slate.
    bool presenting() const;

    Json controlStatus() const;
    // The "screen_" commands.
    Reply control(const QString& action, const Json& params, bool background);

    // Shows a picture without the controls, and only while they are closed.
    bool project(const QImage& image, int height);
    // Only while there are no windows. `result` comes once, null after a failure, unless the load is cancelled or
    // replaced.
    bool loadPrivatePage(const QString& address, std::function<void(QImage)> result);
    void cancelPrivatePage();

private:
    friend class PresentationCheck;

    struct Controls {
        ui::Window* window;
        ui::PopUp* quality;
        ui::TextField* address;
        ui::ImageView* preview;
        ui::Label* note;
        ui::Label* status;
        ui::Button* presentButton;
    };
    struct Staged {
        QImage image;
        QString id;
    };

    void makeControls();
    void makeAudience();
    void sizeAudience(int height);
    void placeSideBySide();
    bool hasBothWindows() const { return controls_ && audience_; }
    int outputHeight() const;
    void changeSize(int height);
    const QImage& slate();
    void setNote(const QString& note);
    Reply previewCommand(const Json& params);
    Reply presentCommand(const Json& params);

    void blank();
    void testSlide();
    void present();
    void stage(const QImage& image);
    void resetPreview();
    void previewPage(const QString& address);
    void renderPage(const QString& body);
    void finishPage(const QImage& snapshot);

    Defaults& preferences_;
    bool backgrounded_ = false;
    std::unique_ptr<PictureWindow> audience_;
    std::optional<Controls> controls_;
    QImage slate_;
    std::optional<Staged> staged_;

    std::unique_ptr<PageFetch> fetch_;
    std::unique_ptr<PageSnapshot> browser_;
    Timer timeout_;
    std::function<void(QImage)> pageResult_;
};

} // namespace sollerin
