#pragma once

#include "Sollerin/realtime/LiveActivity.h"
#include "Sollerin/realtime/LiveTuning.h"

namespace sollerin {

enum class DeviceLoss;

// What is known about the end of the provider's billed session.
enum class ProviderClose { none, active, closing, confirmed, unconfirmed };

inline constexpr auto providerCloseWords = words<ProviderClose>({
    {ProviderClose::none, "none"},
    {ProviderClose::active, "active"},
    {ProviderClose::closing, "closing"},
    {ProviderClose::confirmed, "confirmed"},
    {ProviderClose::unconfirmed, "unconfirmed"},
});

// The measurements of one session with audio. It holds counters, durations and fixed words, never any content.
class LiveMeter {
public:
    struct Reading {
        Json playback = Json::object();
        Json timing = Json::object();
        // The reason for which the session ended. It makes this sample the last.
        std::optional<QString> final;
        std::optional<DeviceLoss> device;
    };

    LiveMeter(QString id, double now, const LiveTuning& settings);

    void count(const QString& kind);
    void sample(double now, const LiveActivity& activity, const Reading& reading);
    // Counts only after the last sample, and until a confirmed or unconfirmed receipt has come.
    void closeReceipt(ProviderClose state, std::optional<double> seconds);
    // Erases the numbers and keeps no new ones. How the session ended is still recorded.
    void revoke();

    // One page of samples after a cursor.
    Reply read(const Json& request) const;

private:
    struct Numbers {
        Json counts = Json::object();
        int expired = 0;
        int overflow = 0;
        Json playback = Json::object();
        Json timing = Json::object();

        Json fields() const;
    };

    QString id_;
    int interval_;
    std::size_t capacity_;
    double start_;
    bool closed_ = false;
    bool privacy_ = false;
    Numbers latest_;
    // Their cursors run without a gap up to `sequence_`.
    std::deque<Json> rows_;
    std::int64_t sequence_ = 0;
    std::optional<int> previous_;
    QString closeReason_ = "none";
    QString routeLoss_ = "none";
    ProviderClose delivery_ = ProviderClose::none;
    std::optional<double> usage_;
};

} // namespace sollerin
