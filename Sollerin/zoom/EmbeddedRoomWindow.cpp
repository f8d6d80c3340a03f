/*
 * Shows a rehearsal page in a window, served from three bundled files held in memory. open reads
 * the files and builds the window when there is none, and otherwise only raises it. Closing the
 * window, a failure of the page and an outside call all end in stop, which lets go of the window
 * before disposing of it.
 */
#include "Sollerin/zoom/EmbeddedRoomWindow.h"

#include "platform/core/Bundle.h"
#include "platform/core/PrivateFiles.h"
#include "platform/ui/Window.h"
#include "platform/web/WebPage.h"

#include <QBoxLayout>
#include <QScreen>

namespace sollerin {
namespace {

constexpr QSize contentSize{1060, 714};
constexpr QSize smallestSize{710, 540};
constexpr qsizetype maxFileBytes = 1 << 22;

// By the path of their address.
using Files = std::map<QString, WebPage::Resource>;

std::optional<Files> readRoomFiles()
{
    const QString folder = QFileInfo(Bundle::main().resource({})).canonicalFilePath() + "/EmbeddedRoom";
    // The keys serve both as file names below the folder and as the paths that the page requests.
    Files files{{"/index.html", {"text/html"}}, {"/room.js", {"text/javascript"}}, {"/room.css", {"text/css"}}};
    for (auto& [name, file] : files) {
        const QString path = folder + name;
        const auto bytes = readFile(path, maxFileBytes);
        // The folder is already canonical, so a difference here means that the file is a symbolic
        // link or lies behind one. One such file, or one that cannot be read, refuses the whole
        // page.
        if (!bytes || QFileInfo(path).canonicalFilePath() != path)
            return std::nullopt;
        file.bytes = *bytes;
    }
    return files;
}

WebPage::Options pageOptions(Files files)
{
    const auto serve = [files = std::move(files)](const QByteArray& method, const QUrl& url) -> WebPage::Response {
        // Only these paths can be fetched, and only with GET; query and fragment play no part in
        // the lookup.
        if (method != "GET" || !files.contains(url.path()))
            return std::unexpected(WebPage::Refusal::fileDoesNotExist);
        return files.at(url.path());
    };
    return {.home = QUrl("sollerin://room/index.html"), .serve = serve, .size = contentSize};
}

} // namespace

class EmbeddedRoomWindow::PageWindow : public QWidget {
public:
    PageWindow(Files files, std::function<void()> ended)
        : page_(std::make_unique<WebPage>(pageOptions(std::move(files))))
        , ended_(std::move(ended))
    {
        page_->onFailure = ended_;
        auto* const layout = new QVBoxLayout(this);
        layout->setContentsMargins({});
        layout->addWidget(page_->view());
        page_->view()->setAccessibleName("Meeting rehearsal");

        setWindowTitle("Sollerin™ · Meeting rehearsal");
        setMinimumSize(smallestSize);
        resize(contentSize);
        // Must follow resize, because rect() supplies the half size for centring.
        move(screen()->availableGeometry().center() - rect().center());
    }

    // The page ends at once; the window may be in the middle of its own close event, so it goes later.
    void dispose()
    {
        hide();
        page_.reset();
        deleteLater();
    }

protected:
    void closeEvent(QCloseEvent*) override
    {
        // After dispose the page is gone, so a late close event does not report the end again.
        if (page_)
            ended_();
    }

private:
    std::unique_ptr<WebPage> page_;
    const std::function<void()> ended_;
};

// Defined here, where PageWindow is complete, because the unique_ptr must be able to delete it.
EmbeddedRoomWindow::EmbeddedRoomWindow() = default;
EmbeddedRoomWindow::~EmbeddedRoomWindow() = default;

EmbeddedRoomWindow& EmbeddedRoomWindow::shared()
{
    // Never destroyed: a widget must not outlive the application object.
    static auto& instance = *new EmbeddedRoomWindow;
    return instance;
}

bool EmbeddedRoomWindow::open()
{
    if (!window_) {
        auto files = readRoomFiles();
        // window_ is still null on failure, so the next call tries afresh.
        if (!files || !WebPage::engineAvailable())
            return false;
        window_ = std::make_unique<PageWindow>(std::move(*files), [this] { stop(); });
    }
    ui::bringToFront(window_.get());
    return true;
}

void EmbeddedRoomWindow::stop()
{
    // Releasing first makes isOpen false and a nested stop harmless while dispose runs. Deletion
    // is then left to deleteLater, not to the unique_ptr.
    if (window_)
        window_.release()->dispose();
}

} // namespace sollerin
