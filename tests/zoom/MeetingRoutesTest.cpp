/*
 * Drives MeetingRoutes through its command dispatch and checks the reply, the revision and which
 * feeds are permitted afterwards. The fixture's active and starts flags decide, at each send,
 * whether a session counts as running and whether a launch succeeds, so a test changes them
 * between commands.
 */
#include "Sollerin/zoom/MeetingRoutes.h"

#include "platform/core/Defaults.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

struct MeetingPaths : testing::Test {
    Reply send(const QString& verb, const Json& params)
    {
        const MeetingRoutes::Evidence evidence(false, {{"zoomRunning", true}, {"routeUse", "clear"}});
        return routes.dispatch("meeting_route_" + verb, params, {active, evidence},
                               [this](const auto&, int) { return starts; });
    }

    Defaults defaults;
    MeetingRoutes routes{defaults};
    bool active = false;
    bool starts = true;
};

TEST_F(MeetingPaths, ARefusalChangesNothing)
{
    // The revision is 1 at the start. The fourth row gives that number and is still stale, because
    // it connects a route that was not selected.
    const std::tuple<const char*, Json, const char*> cases[] = {
        {"status", {{"route", "local"}}, "invalid"},
        {"select", {{"route", "teams"}, {"revision", 1}}, "invalid"},
        {"select", {{"route", "local"}, {"revision", 0}}, "stale"},
        {"connect", {{"route", "zoom_workplace"}, {"revision", 1}, {"people", 2}}, "stale"},
        {"connect", {{"route", "local"}, {"revision", 1}, {"people", 17}}, "invalid"},
        {"connect", {{"route", "local"}, {"revision", 1}, {"people", true}}, "invalid"},
    };
    for (const auto& [verb, params, error] : cases)
        EXPECT_EQ(textAt(send(verb, params), "error"), error) << params;

    // These two requests are well formed, so only the failed launch and then the active session
    // can refuse them.
    starts = false;
    EXPECT_EQ(send("connect", {{"route", "local"}, {"revision", 1}, {"people", 1}}), refuse(Refusal::unavailable));
    active = true;
    EXPECT_EQ(send("select", {{"route", "local"}, {"revision", 1}}), refuse(Refusal::busy));
    EXPECT_EQ(routes.revision(), 1);
    EXPECT_FALSE(routes.explicitlySelected());
}

TEST_F(MeetingPaths, OnlyThePreparedMeetingGetsTheVirtualDevices)
{
    const auto feed = [](int people) { return Json{{"mode", "gpt_live"}, {"people", people}}; };
    EXPECT_TRUE(routes.permitsFeed(feed(2)));

    send("select", {{"route", "zoom_sdk"}, {"revision", 1}});
    // A second object on the same defaults refuses too, which shows that the selection was stored
    // there.
    EXPECT_FALSE(MeetingRoutes(defaults).permitsFeed(feed(2)));
    EXPECT_TRUE(routes.permitsFeed({{"mode", "gpt_live"}, {"source", "mac"}}));

    send("select", {{"route", "zoom_workplace"}, {"revision", 2}});
    // Two accepted selects have raised the revision from 1 to 3. Preparing for three people admits
    // only a feed for three, until clearPreparation lifts that.
    const auto reply = send("connect", {{"route", "zoom_workplace"}, {"revision", 3}, {"people", 3}});
    EXPECT_EQ(reply["launch"], "workplace_setup");
    EXPECT_EQ(reply["routes"][2]["reason"], "virtual_route_required");
    EXPECT_FALSE(routes.permitsFeed(feed(2)));
    EXPECT_TRUE(routes.permitsFeed(feed(3)));
    routes.clearPreparation();
    EXPECT_TRUE(routes.permitsFeed(feed(2)));
}

} // namespace
} // namespace sollerin
