#pragma once

#include "Sollerin/common/Reply.h"

#include <functional>
#include <span>

namespace sollerin {

class Defaults;

// One way for the AI participant to reach a meeting, and the rule that says how usable it is.
struct MeetingRouteAdapter {
    struct Evidence {
        // `call` is the audio layer's call evidence.
        Evidence(bool sdk, const Json& call);

        bool sdk;
        bool workplace;
        bool verified;
    };

    struct Availability {
        bool available;
        bool live;
        const char* reason;
    };

    static std::span<const MeetingRouteAdapter> installed();
    Json row(const Evidence& evidence) const;

    QString id;
    QString label;
    QString launch;
    bool independent;
    Availability (*availability)(const Evidence&);
};

// Remembers the preferred meeting path and answers the commands that select or prepare one. Main thread.
class MeetingRoutes {
public:
    using Evidence = MeetingRouteAdapter::Evidence;
    using Launch = std::function<bool(const MeetingRouteAdapter&, int people)>;

    struct Situation {
        // A meeting path is in use.
        bool active;
        Evidence evidence;
    };

    explicit MeetingRoutes(Defaults& defaults);

    const MeetingRouteAdapter& preferred() const { return *preferred_; }
    bool explicitlySelected() const { return explicitlySelected_; }
    std::int64_t revision() const { return revision_; }

    // Whether a live feed with these parameters may use the meeting's virtual devices.
    bool permitsFeed(const Json& params) const;
    void clearPreparation() { preparedPeople_.reset(); }
    Reply dispatch(const QString& action, const Json& params, const Situation& situation, const Launch& launch);

private:
    Reply select(const MeetingRouteAdapter& adapter, const Evidence& evidence);
    Reply connect(const MeetingRouteAdapter& adapter, const Json& params, const Evidence& evidence,
                  const Launch& launch);
    Reply status(const Situation& situation, const QString& launch = "none") const;

    Defaults& defaults_;
    const MeetingRouteAdapter* preferred_;
    std::int64_t revision_ = 1;
    bool explicitlySelected_ = false;
    std::optional<int> preparedPeople_;
    bool preparing_ = false;
};

} // namespace sollerin
