#pragma once

#include "Sollerin/control/DeviceStartPeer.h"
#include "Sollerin/devices/HandoverAttention.h"
#include "Sollerin/zoom/ReceiverTransaction.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Timer.h"
#include "platform/ui/Forward.h"

namespace sollerin {

// Switches Zoom's microphone and speaker to the BlackHole devices for one meeting, at the assistant's request and with
// the user's leave, and gives the user's own choices back afterwards. Every phase has a deadline, and any doubt ends
// the setup as held. Main thread; Zoom itself is operated on the receiver queue.
class ReceiverSettings {
public:
    enum class Phase { idle, review, preparing, prepared, active, waiting, restoring, restored, withdrawn, held };

    // Without a client, Zoom Workplace is operated.
    explicit ReceiverSettings(ui::Window* window, std::shared_ptr<ReceiverClient> client = nullptr,
                              std::function<double()> clock = uptime);
    ~ReceiverSettings();

    // "receiver_audio". `idle` says that the meeting route is free; `authorized` is asked again before every step.
    Reply dispatch(const Json& request, const DeviceStartPeer& peer, bool idle, std::function<bool()> authorized);
    void withdraw();
    void shutdown();

    // A realtime session on the meeting's devices has started or stopped.
    void didStart();
    void didEnd();

    // Answers "match", "different" or "unknown" on the main thread.
    void readSelfName(const QString& expected, std::function<void(QString)> completion) const;

    Phase phase() const { return phase_; }
    // Called on the main thread after every change of phase, so that what waits for `pending` need not poll.
    std::function<void()> changed;
    bool pending() const { return isOneOf(phase_, Phase::review, Phase::preparing, Phase::restoring); }
    bool hasPlan() const { return phase_ >= Phase::review && phase_ <= Phase::restoring; }

private:
    Reply prepare(const Json& request, const DeviceStartPeer& peer, bool idle, std::function<bool()> authorized);
    Reply restore(bool idle);
    Reply status() const;

    void showReview();
    void accept();
    void closeReview();

    void transact(Phase phase);
    void complete(const ReceiverResult& result);
    void probeRoom();
    void takeProbe(const ReceiverRead<ReceiverUse>& use);
    void awaitIdle(const Element& room);
    void supervise();

    // In time, and the assistant may still act.
    bool mayGoOn() const;
    void enter(Phase phase, const QString& reason);
    void hold(ReceiverFailure failure);
    void end(Phase phase, const QString& reason);

    QPointer<ui::Window> window_;
    std::shared_ptr<ReceiverClient> client_;
    std::function<double()> clock_;
    HandoverAttention attention_;
    std::int64_t revision_ = 1;
    Phase phase_ = Phase::idle;
    QString reason_ = "none";
    bool automatic_ = false;
    // The switch to undo.
    std::optional<ReceiverPlan> lease_;
    Element room_;
    std::optional<double> idleSince_;
    std::optional<DeviceStartPeer> bound_;
    std::function<bool()> authority_;
    std::unique_ptr<ui::Window> review_;
    double expires_ = 0;
    bool checking_ = false;
    Timer timer_;
    // Revoked when a setup ends, which voids its work in flight.
    Lifetime generation_;
};

} // namespace sollerin
