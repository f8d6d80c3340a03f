#pragma once

#include "Sollerin/zoom/NativeMeetingState.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Pipes.h"
#include "platform/core/Timer.h"
#include "platform/ui/Forward.h"

#include <QPointer>

namespace sollerin {

class ExcerptReview;
class JoinChoices;

// The private native Zoom session of the launcher: it runs the meeting bridge script, shows its states in the owner's
// controls and sends it the user's decisions. Any breach of the protocol stops the bridge. One session; main thread.
class NativeMeeting {
public:
    using State = NativeMeetingState;

    // The bridge's answer to the readiness probe.
    struct Status {
        bool ready = false;
        QString reason;
        std::optional<std::int64_t> maxTurns;

        OrderedJson json() const;
    };

    // The owner's controls, which must outlive the session. The preview's parent, a `ui::View`, also hosts the
    // privacy card, the join choices and the excerpt review.
    struct Controls {
        ui::Label* label;
        ui::Label* message;
        ui::Label* detail;
        ui::Button* primary;
        ui::Button* stop;
        QWidget* preview;
    };

    // `close` runs when the user dismisses the finished panel, and may destroy this object.
    NativeMeeting(QString code, const Controls& controls, bool listenOnly, std::function<void()> close);
    ~NativeMeeting();

    // Blocks for up to 15 seconds. A bridge that does not answer properly is not ready.
    static Status status(bool listenOnly);

    // In a headless check it plays fixed states instead, and ends the process with status 7 if one is shown wrongly.
    void start();
    void shutdown();
    bool finished() const { return finished_; }

private:
    static std::optional<Command> command(const QStringList& arguments);

    void checked(const Status& status);
    bool launch();
    void takeLine(const QByteArray& line);
    void outputEnded();
    void send(const Json& line);
    void fail();
    void finish();

    void receive(const State& state);
    QString headline(const State& state) const;
    void offerPairing();
    void offerJoin(const State& state);
    void offerReview(const State& state);
    void offerAction(const State& state);
    void clearAction();
    void addPrivacyCard();
    ui::View* host() const;
    QString pairingRequest() const;

    void submit();
    void leave();

    bool passesHeadlessCheck();
    bool checkControls();
    bool checkJoin(const State& state);
    bool checkListening();
    bool checkExcerpt();
    bool checkRecordingChoice();

    const QString code_;
    const Controls controls_;
    const bool listenOnly_;
    const std::function<void()> close_;

    std::int64_t selectedTurns_ = 2;
    QPointer<ExcerptReview> excerpt_;
    QPointer<JoinChoices> choices_;
    QPointer<QWidget> privacyCard_;
    // The line that the primary button will send.
    std::optional<Json> pending_;
    bool pairing_ = false;
    bool stopping_ = false;
    // The bridge has sent its final state.
    bool terminal_ = false;
    bool finished_ = false;

    QString sessionFolder_;
    std::optional<ChildProcess> child_;
    std::unique_ptr<PipeWriter> writer_;
    std::unique_ptr<LineReader> reader_;
    bool reading_ = false;
    Timer exitTimer_;
    Lifetime lifetime_;
};

} // namespace sollerin
