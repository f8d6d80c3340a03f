#pragma once

#include "Sollerin/audio/BlackHoleRoutes.h"
#include "Sollerin/zoom/MeetingWindow.h"

#include <QSet>

namespace sollerin {

// One reading of the meeting window of the verified Zoom process: microphone, recording and participant count. It
// presses nothing, and where the signs disagree it answers "unknown".
class ZoomMeetingEvidence {
public:
    struct Snapshot {
        // "muted", "open" or "unknown".
        QString mic;
        // "on", "off" or "unknown".
        QString recording;
        // "ready", or why nothing is known.
        QString reason;
        std::optional<int> participants;

        static Snapshot unknown(const QString& reason) { return {"unknown", "unknown", reason, std::nullopt}; }
        bool operator==(const Snapshot&) const = default;
    };

    // What one pass over the window's children collected.
    class Bar {
    public:
        static bool isIndicator(const QString& id);

        void receive(const QString& id, const QStringList& labels, const QString& help = {}, bool enabled = true);
        Snapshot snapshot() const;

    private:
        bool takeButton(const QString& id, const QString& text, const QString& help, bool enabled);
        bool takeIndicator(const QString& id, const QString& text);

        QSet<QString> seen_;
        bool invalid_ = false;
        std::optional<bool> muted_;
        std::optional<int> count_;
        std::optional<bool> recording_;
        bool ambiguousRecording_ = false;
    };

    using Probe = std::function<ZoomRead<Snapshot>(const BlackHoleRoutes&, AudioProcessId peer, double deadline)>;

    explicit ZoomMeetingEvidence(Probe probe = inspect);

    // Main thread. The completion runs there exactly once, within 1.2 seconds, also if this object is gone by then.
    void read(const BlackHoleRoutes& routes, AudioProcessId peer, std::function<void(Snapshot)> completion) const;

private:
    static ZoomRead<Snapshot> inspect(const BlackHoleRoutes& routes, AudioProcessId peer, double deadline);

    Probe probe_;
};

} // namespace sollerin
