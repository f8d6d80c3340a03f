#pragma once

#include "Sollerin/stage/PresentationScreen.h"
#include "Sollerin/stage/PrivateScreenRenderer.h"

namespace sollerin {

// The paired assistant's private workspace. Nothing on it reaches a meeting unless it was first prepared and exactly
// that picture was then presented. Main thread.
class PrivateStage {
public:
    enum class Projection { blank, window, camera };
    static constexpr auto projectionWords = words<Projection>(
        {{Projection::blank, "blank"}, {Projection::window, "window"}, {Projection::camera, "camera"}});

    static const QStringList verbs;

    explicit PrivateStage(PresentationScreen& output);
    ~PrivateStage();

    // Whether the webcam output is running.
    std::function<bool()> cameraAvailable = [] { return false; };
    // Status lines for the signals panel.
    std::function<QStringList()> signalLines = [] { return QStringList(); };
    std::function<void()> changed;

    // The stage closes as soon as `allowed` is found to answer false.
    void grant(std::function<bool()> allowed);
    // Closes the stage and forgets all that was on it.
    void revoke();
    // Takes the stage off every shared surface.
    void blank();
    void setPaused(bool paused);
    void appendTurn(const QString& line);
    void updateSignals() { dirty_ = true; }
    void togglePeek();

    Reply control(const QString& verb, const Json& params);

    bool open() const { return !desk_.stageId.isEmpty(); }
    bool canOpen() const { return bool(allowed_); }
    bool peeking() const { return bool(peek_); }
    bool paused() const { return desk_.paused; }
    Projection projection() const { return projection_; }
    // 1280 × 720 BGRA that takes the avatar's place on the webcam.
    const std::optional<QByteArray>& cameraFrame() const { return cameraFrame_; }
    // Changes whenever what others see does.
    std::uint64_t generation() const { return generation_; }
    QImage previewForTesting() const { return frozen_ ? frozen_->image : QImage(); }

private:
    using Slide = PrivateScreenRenderer::Slide;
    // Nothing for a change that is to be committed.
    using Outcome = std::optional<Refusal>;

    enum class Browser { idle, loading, ready, failed };
    static constexpr auto browserWords = words<Browser>({{Browser::idle, "idle"},
                                                         {Browser::loading, "loading"},
                                                         {Browser::ready, "ready"},
                                                         {Browser::failed, "failed"}});

    struct Freeze {
        QString id;
        Projection target;
        QImage image;
    };
    // All that closing the stage forgets.
    struct Desk {
        QString stageId;
        std::int64_t revision = 0;
        int height = 720;
        bool paused = false;
        std::vector<Slide> deck;
        qsizetype index = 0;
        QImage frame;
        QString notes;
        QString clipboard;
        QStringList queue;
        QStringList results;
        QStringList transcript;
        QString focus;
        QPoint cursor{1200, 405};
        Browser browser = Browser::idle;
        QImage webImage;
        // The uptime at which the running timer reaches zero.
        std::optional<double> countdown;
        int heldSeconds = 0;
    };

    bool verified();
    void tick();
    int remaining() const;
    void holdTimer(int seconds);
    bool type(const QString& text, bool replace);
    Reply receipt() const;
    QImage showFrame() const;
    QString tree() const;

    Reply openStage(const Json& params);
    Reply snapshot(const Json& params);
    Reply prepare(const Json& params);
    Reply commit(std::optional<Freeze> freeze = {});
    Outcome apply(const Json& params);
    Outcome moveSlide(const Json& params);
    Outcome click(const Json& params);
    Outcome typeText(const Json& params);
    Outcome useClipboard(const Json& params);
    Outcome useTimer(const Json& params);
    Outcome browse(const Json& params);
    Outcome present(const Json& params);
    Outcome presentInWindow(const QImage& image);
    Outcome presentOnCamera(const QImage& image);

    PresentationScreen& output_;
    PresentationScreen reader_;
    std::function<bool()> allowed_;
    Desk desk_;
    // Dropped by every change, so it always belongs to the current revision.
    std::optional<Freeze> frozen_;
    Projection projection_ = Projection::blank;
    std::optional<QByteArray> cameraFrame_;
    std::uint64_t generation_ = 0;
    bool dirty_ = true;
    std::unique_ptr<PictureWindow> peek_;
    Timer watcher_;
};

} // namespace sollerin
