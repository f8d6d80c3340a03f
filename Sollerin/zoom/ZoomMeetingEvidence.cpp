/*
 * Reads the meeting window's direct children twice and turns their labels into a snapshot of
 * microphone, recording and participant count. read() runs the probe on the evidence queue while a
 * timer with the same limit guards the wait; inspect() is the default probe. Within it, sample()
 * feeds the relevant children to a Bar, which refuses duplicate or contradictory signs. The
 * snapshot is accepted if both passes agree and the window, the audio button and the process
 * launch are still the same.
 */
#include "Sollerin/zoom/ZoomMeetingEvidence.h"

#include "Sollerin/zoom/MuteButtonFinder.h"
#include "Sollerin/zoom/ZoomWorkers.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Try.h"

#include <QRegularExpression>
#include <QTimer>

namespace sollerin {
namespace {

using Snapshot = ZoomMeetingEvidence::Snapshot;
using Check = std::function<ZoomRead<void>(const Element&)>;

constexpr auto readingTimeLimit = 1200ms;
constexpr size_t maxChildren = 160;
// The pattern admits five digits, up to 99999; this bound then drops the range above 10000.
constexpr int maxParticipants = 10'000;

// Number and plural must agree: "1 participant" gives 1 and "12 participants" gives 12, but "1
// participants" and "12 participant" give nothing. Without a match the capture is empty and count
// is 0, which the first test discards.
std::optional<int> reportedCount(const QString& label)
{
    static const QRegularExpression form(
        R"(\A(?:Open participants panel, closed,|Close participants panel, open(?:ed)?,))"
        R"( ([1-9][0-9]{0,4}) participant(s?)\z)");
    const auto match = form.match(label);
    const int count = match.captured(1).toInt();
    if (!match.hasMatch() || count > maxParticipants || (count == 1) != match.captured(2).isEmpty())
        return std::nullopt;
    return count;
}

// The audio element is kept beside the words so that two passes can be compared by identity; a
// replaced button with the same label still differs.
struct Sample {
    Snapshot snapshot;
    Element audio;
};

ZoomRead<Sample> sample(const Element& room, const Check& check)
{
    const auto children = TRY(attribute(room->children()));
    if (children.size() > maxChildren)
        return std::unexpected(ZoomBlock::control);

    ZoomMeetingEvidence::Bar bar;
    Element audio;
    for (const auto& child : children) {
        TRY(check(child));
        const auto role = TRY(attribute(child->role()));
        if (isOverlay(role))
            return std::unexpected(ZoomBlock::room);
        if (!isOneOf(role, AccessRole::button, AccessRole::staticText))
            continue;
        const auto id = TRY(attribute(child->identifier()));
        if (!bar.isIndicator(id) && !(role == AccessRole::button && FlatBar::ids().contains(id)))
            continue;
        if (!sameElement(TRY(attribute(child->window())), room))
            return std::unexpected(ZoomBlock::room);

        const auto texts = TRY(labels(child));
        if (id == "audio") {
            audio = child;
            const auto help = TRY(attribute(child->help()));
            bar.receive(id, texts, help, TRY(attribute(child->state())).enabled);
        } else {
            bar.receive(id, texts);
        }
    }
    if (!audio)
        return std::unexpected(ZoomBlock::control);
    return Sample{bar.snapshot(), audio};
}

QString reasonFor(ZoomBlock block)
{
    return isOneOf(block, ZoomBlock::denied, ZoomBlock::changed, ZoomBlock::uncertain) ? "unavailable"
                                                                                       : zoomBlockWords.word(block);
}

} // namespace

bool ZoomMeetingEvidence::Bar::isIndicator(const QString& id)
{
    return isOneOf(id, "record", "recording", "MeetingRecordingStatus");
}

void ZoomMeetingEvidence::Bar::receive(const QString& id, const QStringList& labels, const QString& help, bool enabled)
{
    QSet<QString> texts(labels.begin(), labels.end());
    texts.remove(QString());
    // Equal texts collapse in the set, so a text given twice is still single; a second element
    // with the same id is not.
    const bool single = texts.size() == 1 && !seen_.contains(id);
    seen_.insert(id);

    // The single flag is tested first because the set may be empty, and begin() must then not be
    // read. A bad indicator spoils the recording answer, a bad button the whole snapshot.
    if (isIndicator(id))
        ambiguousRecording_ |= !single || !takeIndicator(id, *texts.begin());
    else if (FlatBar::ids().contains(id))
        invalid_ |= !single || !takeButton(id, *texts.begin(), help, enabled);
}

bool ZoomMeetingEvidence::Bar::takeIndicator(const QString& id, const QString& text)
{
    const bool on = isOneOf(text, "Meeting recording is on", "Recording in progress", "Recording paused",
                            "Pause recording", "Stop recording", "Resume recording");
    // Off is accepted from MeetingRecordingStatus alone; from the other two ids the same text is
    // refused.
    if (!on && (text != "Meeting recording is off" || id != "MeetingRecordingStatus"))
        return false;
    // Fails when an earlier indicator said the opposite. If the first sign is on, the old value is
    // empty, which differs from false, so it passes. If off came before on, the old false equals
    // !on, and the recording becomes ambiguous.
    return std::exchange(recording_, on) != !on;
}

bool ZoomMeetingEvidence::Bar::takeButton(const QString& id, const QString& text, const QString& help, bool enabled)
{
    if (id == "audio") {
        muted_ = flatMicState({text}, help);
        return enabled && muted_;
    }
    if (id == "participant") {
        count_ = reportedCount(text);
        return count_.has_value();
    }
    return id == "video" ? isOneOf(text, "Start video", "Stop video") : text == "Leave";
}

Snapshot ZoomMeetingEvidence::Bar::snapshot() const
{
    // Each expected id must have turned up; one missing control makes the whole reading unknown.
    if (invalid_ || !seen_.contains(FlatBar::ids()))
        return Snapshot::unknown("control");
    // No indicator at all is unknown, not off.
    const auto recording = ambiguousRecording_ || !recording_ ? "unknown" : *recording_ ? "on" : "off";
    return {*muted_ ? "muted" : "open", recording, "ready", count_};
}

ZoomMeetingEvidence::ZoomMeetingEvidence(Probe probe)
    : probe_(std::move(probe))
{
}

void ZoomMeetingEvidence::read(const BlackHoleRoutes& routes, AudioProcessId peer,
                               std::function<void(Snapshot)> completion) const
{
    // Refused routes are answered at once, before read() returns; the other answers arrive later.
    if (peer == AudioProcessId::none || routes.mic == 0 || routes.speaker == 0 || routes.mic == routes.speaker)
        return completion(Snapshot::unknown("route"));

    // The watchdog and the worker race for the one completion.
    const auto send = [waiting = std::make_shared<decltype(completion)>(std::move(completion))](
                          const Snapshot& snapshot) { notify(std::exchange(*waiting, nullptr), snapshot); };
    const double deadline = uptime() + Seconds(readingTimeLimit).count();
    QTimer::singleShot(readingTimeLimit, Qt::PreciseTimer, [send] { send(Snapshot::unknown("expired")); });
    // The probe is copied into the job, which therefore does not need this object.
    ZoomWorkers::evidence().async(
        [=, probe = probe_] {
            // Waiting in the queue may have used up the time already.
            return uptime() < deadline ? probe(routes, peer, deadline) : std::unexpected(ZoomBlock::expired);
        },
        [=](const ZoomRead<Snapshot>& reading) {
            if (uptime() >= deadline)
                return send(Snapshot::unknown("expired"));
            send(reading ? *reading : Snapshot::unknown(reasonFor(reading.error())));
        });
}

ZoomRead<Snapshot> ZoomMeetingEvidence::inspect(const BlackHoleRoutes& routes, AudioProcessId peer, double deadline)
{
    const auto verifiedLaunch = [&]() -> ZoomRead<ProcessLaunch> {
        if (!trustedForAccessibility())
            return std::unexpected(ZoomBlock::accessibility);
        if (const auto launch = routes.zoomLaunch(peer))
            return *launch;
        return std::unexpected(ZoomBlock::route);
    };
    const auto launch = TRY(verifiedLaunch());
    const Check check = [&](const Element& element) -> ZoomRead<void> {
        if (uptime() >= deadline)
            return std::unexpected(ZoomBlock::expired);
        if (element->process() != launch.pid)
            return std::unexpected(ZoomBlock::route);
        return {};
    };

    const auto room = TRY(findMeetingWindow(launch.pid, check));
    const auto first = TRY(sample(room, check));
    // The window is looked up anew between the passes, so that a replaced meeting window is
    // noticed rather than read through a stale element.
    if (!sameElement(TRY(findMeetingWindow(launch.pid, check)), room))
        return std::unexpected(ZoomBlock::room);
    const auto second = TRY(sample(room, check));
    // A change between the passes, such as a mute or a participant joining, counts as disagreement
    // and gives no snapshot.
    if (first.snapshot != second.snapshot || !sameElement(first.audio, second.audio))
        return std::unexpected(ZoomBlock::control);
    if (TRY(verifiedLaunch()) != launch)
        return std::unexpected(ZoomBlock::route);
    return second.snapshot;
}

} // namespace sollerin
