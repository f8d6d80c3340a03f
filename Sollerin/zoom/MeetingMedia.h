#pragma once

#include "Sollerin/common/Reply.h"
#include "Sollerin/zoom/ZoomMeetingEvidence.h"
#include "platform/core/Clock.h"
#include "platform/core/Lifetime.h"

namespace sollerin {

class Defaults;

// A realtime session's view of the Zoom meeting: the latest evidence and its age, whether the host may speak into the
// meeting, and the word of the on-camera media notice. Main thread.
class MeetingMedia {
public:
    using Snapshot = ZoomMeetingEvidence::Snapshot;

    enum class Decision { allow, wait, stop };

    struct Route {
        BlackHoleRoutes routes;
        AudioProcessId peer = AudioProcessId::none;
    };
    enum class Refresh { whenDue, force };
    struct Speech {
        // The session must prove that its audio reaches the meeting.
        bool verify = false;
        bool expectsSpeech = false;
        // The session is starting rather than running.
        bool initial = false;
    };
    struct Media {
        // The provider's realtime service is connected.
        bool live = false;
        bool local = false;
        bool avatar = false;
    };

    explicit MeetingMedia(Defaults& defaults, std::function<double()> clock = uptime,
                          ZoomMeetingEvidence reader = ZoomMeetingEvidence());

    // "full" or "compact".
    const QString& style() const { return style_; }
    bool pending() const;
    bool hasResult() const;
    Snapshot evidence() const;

    // Forgets the evidence and drops a reading in flight.
    void reset();
    // Starts a reading unless one is in flight or, without `force`, one began within the last two seconds.
    void refresh(const std::optional<Route>& route, Refresh when, std::function<void(const Snapshot&)> changed);

    Decision decision(const Speech& speech) const;
    // "recordingAndLive", "recording", "liveAudio", "localAudio" or "none".
    QString notice(const Media& media) const;
    // "live_media"; `check` is the caller's way to force a refresh.
    Reply dispatch(const Json& params, const Media& media, const std::function<void()>& check);

private:
    bool isYoungerThan(const std::optional<double>& moment, double seconds) const;
    void keep(const Snapshot& snapshot, const std::function<void(const Snapshot&)>& changed);
    Reply status(const Media& media) const;

    Defaults& defaults_;
    std::function<double()> clock_;
    ZoomMeetingEvidence reader_;
    QString style_;
    std::int64_t revision_ = 1;
    Snapshot sample_ = Snapshot::unknown("unavailable");
    std::optional<double> observedAt_;
    std::optional<double> startedAt_;
    bool outstanding_ = false;
    Lifetime reading_;
};

} // namespace sollerin
