/*
 * Polls the meeting line on a worker while a reply plays and turns what it hears into callbacks on
 * the main thread. Each tick captures the new sound and passes it to the stage the watch is in: a
 * phrase being judged, speech kept after an interruption, or the listening for new speech. active_
 * belongs to the worker; generation_ rises with each successful start, each cancel and each
 * transfer, so that callbacks posted earlier fall silent. A watch ends by cancel, by transfer or
 * by its own failure.
 */
#include "Sollerin/listening/InterruptionMonitor.h"

#include "Sollerin/audio/BlackHoleAudioBus.h"
#include "Sollerin/audio/MicPlayback.h"
#include "Sollerin/listening/SpeechPcm.h"
#include "Sollerin/listening/SpokenCommand.h"

namespace sollerin {
namespace {

using Mode = InterruptionGate::Mode;

constexpr double speechWaitSeconds = 1'800;
constexpr double maxPacketGapSeconds = 1.5;
constexpr double maxWatchSeconds = 46;
constexpr double handOverSeconds = 3;
constexpr qsizetype maxCarryBytes = 4 * speech_pcm::bytesPerSecond;
constexpr qsizetype echoReachSamples = 2 * speech_pcm::sampleRate;
// One 16 kHz sample spans three 48 kHz frames of two floats, 24 bytes of reference.
constexpr qsizetype referenceBytesPerSample = 3 * 2 * sizeof(float);

bool ready(DeviceAudio& route)
{
    return route.verify() && route.speakerReady() && route.micReady() && route.owns();
}

} // namespace

// One watched reply.
struct InterruptionMonitor::Stream : Watch {
    Stream(Watch watch, BlackHoleAudioBus& compatibilityBus)
        : Watch(std::move(watch))
        , bus(compatibilityBus)
        , gate(mode)
    {
        // A buffer that never moves leaves no copies behind that wiping would miss.
        carry.reserve(maxCarryBytes);
    }

    ~Stream()
    {
        speech_pcm::wipe(carry);
        speech_pcm::wipe(pendingProbe);
    }

    // What the line has carried since the last call, at 16 kHz.
    std::optional<QByteArray> capture(double now)
    {
        const auto captured = ready(*route) ? route->capture() : std::nullopt;
        // Another stamp means that the open capture is no longer this watch's; tick then ends the
        // watch.
        if (!captured || captured->stamp != stamp)
            return std::nullopt;
        // An empty capture is no failure, but it leaves lastPacket alone, so tick gives up once
        // 1.5 seconds have passed without sound data.
        if (!captured->frames.isEmpty())
            lastPacket = now;
        auto pcm = converter.convert(captured->frames);
        pcmFrames += pcm ? pcm->size() / 2 : 0;
        return pcm;
    }

    bool keep(QByteArrayView pcm)
    {
        if (carry.size() + pcm.size() > maxCarryBytes)
            return false;
        carry.append(pcm);
        return true;
    }

    bool retainSpeech(QByteArrayView pcm, double now) { return now - *triggered <= handOverSeconds && keep(pcm); }

    // The gate counts from the start of its reference, so it is given as much silence as the line has run since then.
    bool rearm()
    {
        // After 5 seconds pcmFrames is 80,000: 48,000 samples are skipped, the reference starts
        // 1,152,000 bytes in, and 64,000 bytes of silence stand for the last 2 seconds, pushed in
        // seven full blocks and one of 6,656.
        const qsizetype skipped = std::max<qsizetype>(0, pcmFrames - echoReachSamples);
        const QByteArrayView reference = output->referencePCM48();
        const qsizetype offset = skipped * referenceBytesPerSample;
        // Fails once the line has run two seconds or more past the reference's end.
        if (offset >= reference.size() || !gate.begin(reference.sliced(offset)))
            return false;
        const QByteArray silence(InterruptionGate::maxPushBytes, '\0');
        for (qsizetype left = 2 * (pcmFrames - skipped); left > 0; left -= silence.size())
            gate.push(QByteArrayView(silence).first(std::min(left, silence.size())));
        return true;
    }

    BlackHoleAudioBus& bus;
    QByteArray stamp;
    InterruptionGate gate;
    SpeakerConverter converter;
    // Absent while the acknowledgment filter is off.
    std::optional<PhrasePolicy> filter;
    // The phrase that is being judged, or all that was said since an interruption.
    QByteArray carry;
    SpokenCommand command;
    // One clip at a time waits here for the main thread; others finished meanwhile are not sent.
    QByteArray pendingProbe;
    std::optional<ShortPhrase> phrase;
    std::optional<std::int64_t> request;
    std::function<void()> onDrain;
    // Once set it stays set, which is why speech is reported at most once in a watch.
    std::optional<double> triggered;
    std::optional<double> playbackEnd;
    double started = 0;
    double lastPacket = 0;
    qsizetype pcmFrames = 0;
};

InterruptionMonitor::InterruptionMonitor() = default;

InterruptionMonitor::~InterruptionMonitor()
{
    cancel();
}

bool InterruptionMonitor::start(Watch watch)
{
    return worker_.prime([&] { return open(std::move(watch)); });
}

bool InterruptionMonitor::open(Watch watch)
{
    DeviceAudio& route = *watch.route;
    auto* const bus = dynamic_cast<BlackHoleAudioBus*>(route.bus().get());
    if (active_ || watch.output->isPlaying() || !bus || !bus->confirmedZoomRoute() ||
        !route.selection().contains(DeviceSelection::audio) || !ready(route))
        return false;

    auto stream = std::make_unique<Stream>(std::move(watch), *bus);
    // Arming the gate comes first, so its failure leaves nothing on the bus to undo; a failure of
    // openSpeaker has to switch monitoring off again.
    if (!stream->gate.begin(stream->output->referencePCM48()) || !bus->setInterruptionMonitoring(true))
        return false;
    const auto stamp = route.openSpeaker(speechWaitSeconds);
    if (!stamp) {
        bus->setInterruptionMonitoring(false);
        return false;
    }

    stream->stamp = *stamp;
    stream->started = stream->lastPacket = uptime();
    if (stream->filterAcknowledgments && stream->mode == Mode::natural && stream->classify)
        stream->filter = PhrasePolicy::from(stream->policy);
    ++generation_;
    active_ = std::move(stream);
    worker_.schedule(SpeakerTurn::pollMilliseconds(route), [this] { tick(); });
    return true;
}

void InterruptionMonitor::cancel()
{
    worker_.sync([this] {
        ++generation_;
        close();
    });
}

// Takes one last capture, so that after an interruption the words since the last tick are kept
// too, then gives away the stamp without finishSpeaker, leaving the capture open for the caller.
// Called while the reply still plays, or when a step fails, it closes the watch and returns
// nothing.
std::optional<SpeakerResume> InterruptionMonitor::transfer()
{
    return worker_.sync([this]() -> std::optional<SpeakerResume> {
        ++generation_;
        const double now = uptime();
        const auto last = active_ && !active_->output->isPlaying() ? active_->capture(now) : std::nullopt;
        if (!last || (active_->triggered && !active_->retainSpeech(*last, now)) ||
            !active_->bus.setInterruptionMonitoring(false) || !ready(*active_->route)) {
            close();
            return std::nullopt;
        }
        // Ticks use active_ unchecked, so they must stop before it is emptied.
        worker_.stop();
        const auto stream = std::move(active_);
        return SpeakerResume{stream->stamp, stream->converter, std::move(stream->carry)};
    });
}

// Only records the answer; the next tick acts on it through judgePhrase. An answer to an earlier
// question fails the sequence check.
void InterruptionMonitor::resolveAcknowledgment(std::int64_t sequence, bool ignore)
{
    worker_.sync([&] {
        if (active_ && active_->phrase && active_->request == sequence)
            active_->phrase->answer(ignore);
    });
}

bool InterruptionMonitor::waitForAcknowledgment(std::function<void()> then)
{
    return worker_.sync([&] {
        if (!active_ || active_->output->isPlaying() || !active_->phrase || active_->onDrain)
            return false;
        active_->onDrain = std::move(then);
        return true;
    });
}

void InterruptionMonitor::tick()
{
    const double now = uptime();
    const bool alive = now - active_->lastPacket < maxPacketGapSeconds && now - active_->started < maxWatchSeconds;
    const auto pcm = alive ? active_->capture(now) : std::nullopt;
    if (!pcm || !hear(*pcm, now))
        fail();
}

// Here and below, false means that the watch cannot go on.
bool InterruptionMonitor::hear(const QByteArray& pcm, double now)
{
    Stream& stream = *active_;
    // A phrase comes first even when the reply has ended, so that it is still decided; the gate is
    // idle by then, and the sound goes straight to carry.
    if (stream.phrase)
        return stream.keep(pcm) && judgePhrase(now);
    if (stream.triggered)
        return stream.retainSpeech(pcm, now);
    if (!stream.output->isPlaying()) {
        stream.playbackEnd = stream.playbackEnd.value_or(now);
        return now - *stream.playbackEnd <= handOverSeconds;
    }

    stream.playbackEnd.reset();
    if (stream.mode == Mode::natural)
        return hearSpeech(pcm, now);
    hearCommand(pcm);
    return true;
}

void InterruptionMonitor::hearCommand(const QByteArray& pcm)
{
    Stream& stream = *active_;
    // After handing over speech the gate is idle, so the rest of the utterance bypasses it until
    // the command stops collecting; rearm then makes it listen again.
    const auto speech = stream.command.collecting() ? pcm : stream.gate.push(pcm);
    auto [ended, clip] = speech ? stream.command.append(*speech) : SpokenCommand::Progress();
    if (clip && stream.pendingProbe.isEmpty()) {
        stream.pendingProbe = std::move(*clip);
        deliver([](Stream& stream) -> Delivery {
            if (!stream.output->isPlaying())
                return nullptr;
            return std::bind(stream.probe, std::exchange(stream.pendingProbe, {}));
        });
    }
    if (ended)
        stream.rearm();
}

bool InterruptionMonitor::hearSpeech(const QByteArray& pcm, double now)
{
    Stream& stream = *active_;
    const auto speech = stream.gate.push(pcm);
    if (!speech)
        return true;
    if (!stream.keep(*speech))
        return false;

    // Whoever speaks into one of the host's pauses wants the floor.
    const bool bid = !stream.filter || (stream.filter->afterPause && afterSpeechPause(stream.output->referencePCM48(),
                                                                                      stream.output->currentTime()));
    if (bid) {
        interrupt(now);
        return true;
    }
    stream.phrase.emplace(now, *stream.filter, stream.baseline);
    // Clears the former phrase's number, so a late answer cannot settle this one.
    stream.request.reset();
    return judgePhrase(now);
}

bool InterruptionMonitor::judgePhrase(double now)
{
    Stream& stream = *active_;
    switch (stream.phrase->evaluate(stream.carry, now)) {
    case ShortPhrase::Verdict::wait:
        return true;
    case ShortPhrase::Verdict::classify:
        sendForClassification();
        return true;
    case ShortPhrase::Verdict::interruption:
        interrupt(now);
        break;
    case ShortPhrase::Verdict::acknowledgment:
        // Overwrites the refused sound before emptying the buffer, which keeps its reserved space.
        stream.carry.fill('\0').resize(0);
        if (stream.output->isPlaying() && !stream.rearm())
            return false;
        break;
    }

    stream.phrase.reset();
    if (stream.onDrain)
        deliver([](Stream& stream) { return std::exchange(stream.onDrain, nullptr); });
    return true;
}

// The time set here starts the three seconds of retainSpeech. If the reply ends before the main
// thread gets there, nobody is told, but carry still holds the words for transfer.
void InterruptionMonitor::interrupt(double now)
{
    active_->triggered = now;
    deliver([](Stream& stream) { return stream.output->isPlaying() ? stream.speech : nullptr; });
}

void InterruptionMonitor::sendForClassification()
{
    active_->request = ++sequence_;
    // The number is copied, while the clip is cut only on delivery, from carry as it stands by
    // then.
    deliver([sequence = sequence_](Stream& stream) -> Delivery {
        const bool pending = stream.phrase && stream.request == sequence;
        const auto clip = pending ? stream.phrase->clip(stream.carry, uptime()) : std::nullopt;
        if (!clip)
            return nullptr;
        return std::bind(stream.classify, sequence, *clip);
    });
}

// Time passes on the way to the main thread, so what to call is decided only there, and called outside the worker.
void InterruptionMonitor::deliver(std::function<Delivery(Stream&)> take)
{
    postToMain(lifetime_.guard([this, generation = generation_, take = std::move(take)] {
        // The sync returns only the callback; notify runs it afterwards, when it may call the
        // monitor again or destroy it.
        notify(worker_.sync([&]() -> Delivery {
            if (generation != generation_ || !active_)
                return nullptr;
            if (ready(*active_->route))
                return take(*active_);
            fail();
            return nullptr;
        }));
    }));
}

void InterruptionMonitor::fail()
{
    // close destroys the stream, so `lost` is copied first. close leaves generation_ alone, so
    // this notice gets through unless a start, cancel or transfer comes before it.
    postToMain(lifetime_.guard([this, generation = generation_, lost = active_->lost] {
        if (worker_.sync([&] { return generation == generation_; }))
            notify(lost);
    }));
    close();
}

void InterruptionMonitor::close()
{
    worker_.stop();
    if (const auto stream = std::move(active_)) {
        stream->route->finishSpeaker(stream->stamp);
        stream->bus.setInterruptionMonitoring(false);
    }
}

} // namespace sollerin
