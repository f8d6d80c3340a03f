#pragma once

#include "Sollerin/common/Reply.h"
#include "Sollerin/listening/OverlayPreferences.h"
#include "platform/core/Clock.h"
#include "platform/core/Defaults.h"

#include <QUuid>

namespace sollerin {

// Owns the switches of the meeting signals, the preferences of the avatar's status badge, and the values that only the
// paired chat may set. Every change must quote the current session and revision. Main thread.
class MeetingSignals {
public:
    struct Item {
        QString id;
        QString title;
        QString detail;
        // Announced but not built.
        bool planned = false;
        // It can be switched on, but the meeting offers nothing to apply it to.
        bool missingProvider = false;
    };

    // What the running conversation is doing.
    struct State {
        std::optional<QUuid> pairing;
        bool sessionActive = false;
        bool contextual = false;
        bool virtualCamera = false;
        bool showingOverlay = false;
        QString phase = "idle";
        std::int64_t turn = 0;
        IdSet active;
        IdSet canApply;

        bool operator==(const State&) const = default;
    };

    // The badge as it was last drawn.
    struct Placement {
        QString activity;
        QString corner;
        int width = 0;
    };

    struct Sender {
        // The user's own pause button works even while that signal is switched off.
        bool localPrivacyButton;
    };

    static const std::vector<Item>& items();
    static const QString& appVersion();
    static QString validatedAppVersion(const QString& text);
    // "en", "fr", an empty text for any other language, or `fallback` when the reply gives too little to go by.
    static std::optional<QString> replyLanguage(const QString& text, const std::optional<QString>& fallback);

    MeetingSignals(Defaults& defaults, OverlayCatalog catalog);

    Reply dispatch(const QString& action, const Json& params, Sender sender = {});

    // Reads the live state, and drops what has ended with a pairing, a turn or its time.
    State synchronize();
    // The language tag of the voice that is speaking, if one is.
    void setVoiceLanguage(const std::optional<QString>& tag);

    const OverlayCatalog& catalog() const { return catalog_; }
    const OverlayPreferences& overlay() const { return overlay_; }
    bool isEnabled(const QString& id) const { return enabled_.contains(id); }
    bool overlayEnabled() const { return isEnabled("statusOverlay"); }
    bool showsActivity(const QString& id) const { return overlayEnabled() && overlay_.activities.contains(id); }
    QString visibleVersion() const { return overlay_.showVersion ? appVersion() : QString(); }
    QString effectiveLanguage() const { return overlay_.followsVoice() ? voiceLanguage_ : overlay_.language; }
    QString effectiveCountryCode() const;
    Captions effectiveCaptions() const;
    QString overlayCue();
    QString overlayModelLabel();

    std::function<State()> readState = [] { return State(); };
    std::function<Reply(const QString& id)> applyLive = [](const QString&) { return refuse(Refusal::unavailable); };
    std::function<bool()> canSetModel = [] { return false; };
    std::function<std::optional<Placement>()> measuredPlacement = [] { return std::nullopt; };
    std::function<void()> changed;
    std::function<double()> now = uptime;

private:
    // They last only as long as the pairing, and are never stored.
    struct PairingValues {
        QString modelLabel;
        QString cue;
        IdSet earcons;
        IdSet phrases;

        bool isEmpty() const { return *this == PairingValues(); }
        bool operator==(const PairingValues&) const = default;
    };

    void persist() const;

    Reply list(const State& state) const;
    Reply receipt(const Item& item, const State& state) const;
    Json row(const Item& item, const State& state) const;
    QString reason(const Item& item, const State& state) const;
    Json overlayEntries(const State& state) const;
    Reply apply(const Item& item, const State& state, Sender sender);
    Reply configure(const Item& item, const Json& params, const State& state);
    std::optional<Refusal> configureOverlay(const Json& params, const State& state, bool enabled);
    std::optional<PairingValues> requestedPairingValues(const Json& params) const;
    Reply announceChange(const Item& item);

    Defaults& prefs_;
    const OverlayCatalog catalog_;
    OverlayPreferences overlay_;
    IdSet enabled_;

    std::optional<QString> voiceTag_;
    QString voiceLanguage_;
    QString voiceCountry_;

    PairingValues paired_;
    double cueUntil_ = 0;

    QString session_;
    std::int64_t revision_ = 1;
    std::optional<State> previous_;
};

} // namespace sollerin
