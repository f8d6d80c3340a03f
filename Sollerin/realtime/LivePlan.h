#pragma once

#include "Sollerin/voices/LocalHost.h"
#include "platform/core/Json.h"
#include "platform/core/Words.h"

namespace sollerin {

// What is under review or running: one of the four kinds of session, a change of the stored key, or nothing yet.
enum class LiveMode { none, save, forget, rehearsal, screen, local, gptLive };

inline constexpr auto liveModeWords = words<LiveMode>({
    {LiveMode::none, "none"},
    {LiveMode::save, "save"},
    {LiveMode::forget, "forget"},
    {LiveMode::rehearsal, "rehearsal"},
    {LiveMode::screen, "screen"},
    {LiveMode::local, "local"},
    {LiveMode::gptLive, "gpt_live"},
});

// The validated plan of a realtime session. What a request leaves out has its default here.
struct LivePlan {
    // When the host may speak: never, for fifteen seconds after each grant, or freely.
    enum class Floor { listen, granted, conversation };
    enum class Window { off, text, image };
    enum class Credential { none, once, save, stored };
    enum class Activity { off, events, captions };

    static constexpr auto floorWords =
        words<Floor>({{Floor::listen, "listen"}, {Floor::granted, "operator"}, {Floor::conversation, "conversation"}});
    static constexpr auto windowWords =
        words<Window>({{Window::off, "off"}, {Window::text, "text"}, {Window::image, "image"}});
    static constexpr auto credentialWords = words<Credential>({{Credential::none, "none"},
                                                               {Credential::once, "once"},
                                                               {Credential::save, "save"},
                                                               {Credential::stored, "stored"}});
    static constexpr auto activityWords =
        words<Activity>({{Activity::off, "off"}, {Activity::events, "events"}, {Activity::captions, "captions"}});

    static constexpr int longestSeconds = 7200;

    LiveMode mode = LiveMode::rehearsal;
    int people = 1;
    int seconds = 0;
    Floor floor = Floor::listen;
    Window window = Window::off;
    bool avatar = false;
    Credential credential = Credential::none;
    // The provider's voice.
    std::optional<QString> voice;
    bool visualBrief = false;
    // "virtual" or "mac".
    std::optional<QString> source;
    bool assistant = false;
    bool proactive = false;
    Activity activity = Activity::off;
    std::optional<int> extensionLimitSeconds;
    // "manual" or "verify".
    std::optional<QString> micPolicy;
    bool profileSwitch = true;
    bool allowReconnect = false;
    bool retainContext = false;

    static std::optional<LivePlan> parse(const Json& request, int defaultSeconds = 3600);
    // A key that is already stored need not be typed and saved again.
    LivePlan usingKeychainIfAvailable(bool available) const;

    int ceiling() const { return extensionLimitSeconds.value_or(seconds); }
    bool mac() const { return source == "mac"; }
    bool audio() const { return mode == LiveMode::local || paid(); }
    bool paid() const { return mode == LiveMode::gptLive; }
    // Its sound runs through the virtual devices.
    bool meetingAudio() const { return audio() && !mac(); }
    bool soloConversation() const { return paid() && mac() && people == 1 && floor == Floor::conversation; }
    bool proactiveRelay() const { return proactive && assistant && soloConversation(); }

    bool operator==(const LivePlan&) const = default;
};

// How long the user's review of a request may last.
struct LiveReviewClock {
    static constexpr double reviewSeconds = 90;

    // Whether the user must type a key, and so is not hurried.
    static bool needsEntry(LiveMode mode, const std::optional<LivePlan>& plan);
    // Infinite for a review without an end.
    static double end(LiveMode mode, const std::optional<LivePlan>& plan, double now);
    static std::optional<int> remaining(double end, double now);
};

inline QString providerVoiceOf(LocalHost host)
{
    return host == LocalHost::divu ? "marin" : "cedar";
}

} // namespace sollerin
