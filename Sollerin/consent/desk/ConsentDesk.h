#pragma once

#include "Sollerin/audio/BlackHoleRoutes.h"
#include "Sollerin/consent/desk/ConsentCard.h"
#include "Sollerin/consent/desk/ConsentInput.h"
#include "Sollerin/consent/desk/ConsentLedger.h"
#include "Sollerin/control/DeviceStartPeer.h"
#include "Sollerin/voices/AvatarVoice.h"
#include "Sollerin/voices/HostProfile.h"

namespace sollerin {

class DeviceController;
class MicPlayback;
class NeuralVoice;
struct LivePlan;

// Collects a meeting's consent before a realtime session may send its audio to the provider: from the user for the
// whole group, or from each person in turn. It answers the assistant's consent commands and shows the consent card.
// The window and the devices must outlive it. Main thread.
class ConsentDesk {
public:
    ConsentDesk(ui::Window* window, DeviceController& devices);
    ~ConsentDesk();

    // Ends the check and its session; the owner then calls `end`.
    std::function<void()> onStop;
    // The owner is still in a state in which consent may be collected.
    std::function<bool()> valid;

    Reply status(const DeviceStartPeer& peer);
    // `external` is the verified meeting client on `route`.
    Reply prepare(const Json& params, const DeviceStartPeer& peer, const HostProfile& profile,
                  const BlackHoleRoutes& route, AudioProcessId external);
    Reply control(const Json& params, const DeviceStartPeer& peer);

    // A check is open and no session has been attached to it.
    bool collecting() const { return ledger_ && ledger_->open() && !attached_; }
    bool freshCheckNeeded() const { return ledger_ && !ledger_->open(); }
    // Every half second while a check runs. False when the check cannot go on.
    bool tick();

    // A starting session goes through these four in order.
    bool matches(const Json& request, const LivePlan& plan, const DeviceStartPeer& peer, const HostProfile& profile);
    void attach();
    bool handover();
    bool consume(const LivePlan& plan);
    // The closed ledger stays, for status requests.
    void end(const QString& reason);

private:
    enum class Method { host, spoken };
    // The assistant's spoken introduction.
    enum class Notice { off, pending, playing, played, failed };
    enum class Media { none, opening, prepareNotice, prepareInput, notice, input };

    struct Pinned {
        BlackHoleRoutes route;
        AudioProcessId client;
    };

    static constexpr auto methodWords = words<Method>({{Method::host, "host"}, {Method::spoken, "spoken"}});
    static constexpr auto noticeWords = words<Notice>({{Notice::off, "off"},
                                                       {Notice::pending, "pending"},
                                                       {Notice::playing, "playing"},
                                                       {Notice::played, "played"},
                                                       {Notice::failed, "failed"}});

    // ConsentDesk.cpp
    bool verified() const;
    bool acceptsButtons() const;
    void advance();
    void privateAnswer();
    void dismiss();

    // ConsentDeskTexts.cpp
    QString intro() const;
    void render();
    void describeStep(ConsentCard::Content& content) const;
    void describePerson(ConsentCard::Content& content) const;

    // ConsentDeskMedia.cpp
    void openMedia(Media preparing);
    void beginDevices(Media preparing);
    void listen();
    void hear(ConsentSpeech::Verdict verdict, const QUuid& ticket);
    void renderNotice();
    bool playNotice(const std::optional<AvatarVoice::Take>& take, std::shared_ptr<DeviceAudio> route);
    void finishNotice(bool played);
    void closeMedia();

    DeviceController& devices_;
    ConsentCard card_;

    std::optional<ConsentLedger> ledger_;
    std::optional<DeviceStartPeer> operatorPeer_;
    std::optional<HostProfile> target_;
    std::optional<Pinned> pinned_;
    Method method_ = Method::host;
    Notice notice_ = Notice::off;
    bool attached_ = false;

    Media media_ = Media::none;
    double until_ = 0;
    ConsentInput input_;
    std::unique_ptr<NeuralVoice> synth_;
    std::shared_ptr<AvatarVoice> speech_;
    std::shared_ptr<MicPlayback> player_;
    // Revoked whenever the media close, which voids every callback of that step.
    Lifetime mediaLifetime_;
};

} // namespace sollerin
