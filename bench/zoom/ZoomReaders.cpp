/*
 * Times how long the app's readers need to get their answers from a meeting client, and how long
 * switching its devices takes. The switch runs once each way, because the way back needs the plan
 * that the first returned. The three readers then run repeatedly in a joined meeting, through one
 * helper that accepts both direct and later answers. Refusals are counted apart from the times.
 */
#include "Sollerin/audio/BlackHoleRoutes.h"
#include "Sollerin/zoom/ReceiverTransaction.h"
#include "Sollerin/zoom/WorkplaceReceiver.h"
#include "Sollerin/zoom/ZoomMeetingEvidence.h"
#include "Sollerin/zoom/ZoomWorkplaceMic.h"
#include "bench/support/Bench.h"
#include "platform/system/Permissions.h"
#include "tests/support/main/Testing.h"
#include "tests/support/zoom/MeetingClient.h"

#include <QApplication>

// How long each reader of the meeting client takes over the accessibility bus, against the stand-in client, next to
// the deadline that it must keep.

namespace sollerin {
namespace {

constexpr int readings = 20;

// A refused reading is in both members: its time is kept too, so the list has one entry for each
// reading.
struct Timed {
    std::vector<double> milliseconds;
    int refused = 0;
};

// Times `start`, which answers through the function that it is given, true for a good reading.
Timed timeReadings(const std::function<void(std::function<void(bool)>)>& start)
{
    Timed timed;
    for (int reading = 0; reading < readings; ++reading) {
        std::optional<bool> good;
        const double started = uptime();
        start([&](bool answer) { good = answer; });
        // No answer within 10 s counts as a refusal just like a false one, and adds about 10000 ms
        // to the times.
        if (!waitUntil([&] { return good.has_value(); }, 10s) || !*good)
            ++timed.refused;
        timed.milliseconds.push_back((uptime() - started) * 1000);
    }
    return timed;
}

void report(const QString& name, const Timed& timed, const QString& limit)
{
    bench::report({name + " (median)", bench::percentile(timed.milliseconds, 0.5), "ms", "at most " + limit});
    // Of 20 readings this is index 18, the second slowest: one outlier doesn't show here, two do.
    bench::report({name + " (p95)", bench::percentile(timed.milliseconds, 0.95), "ms", "at most " + limit});
    bench::report({name + ": refusals of " + QString::number(readings), double(timed.refused), "", "0"});
}

void measureSwitch()
{
    MeetingClient zoom;
    WorkplaceReceiver receiver;
    // Without a lease the transaction switches the devices; with one it puts them back. Its own
    // deadline of 12 s is the same as the limit in the report.
    const auto transact = [&](const std::optional<ReceiverPlan>& lease) {
        const QString name = lease ? "restore of both devices" : "switch of both devices";
        const double started = uptime();
        const auto result = ReceiverTransaction(receiver, uptime, {uptime() + 12, [] { return true; }}).perform(lease);
        bench::report({name, (uptime() - started) * 1000, "ms", "at most 12000"});
        bench::report({name + ": failures", result.error ? 1.0 : 0.0, "", "0"});
        return result.plan;
    };
    // The inner call runs first, and its plan becomes the lease of the outer one.
    transact(transact(std::nullopt));
}

void measureMeeting()
{
    MeetingClient zoom;
    zoom.joinOnThePair();
    const auto routes = BlackHoleRoutes::current().value();
    // Without a verified peer the readers are still timed, with `none` in its place.
    const auto peer = routes.verifiedZoomDuplexPeer().value_or(AudioProcessId::none);

    report("meeting evidence", timeReadings([&](auto done) {
               ZoomMeetingEvidence().read(routes, peer,
                                          [done](const auto& snapshot) { done(snapshot.reason == "ready"); });
           }),
           "1200");
    report("mute button reading", timeReadings([&](auto done) {
               std::make_shared<ZoomWorkplaceMic>()->observe(
                   routes, peer, [] { return true; }, [done](const auto& result) { done(result.ok()); });
           }),
           "1200");
    // This reader returns its result directly, so `done` has been called before the helper starts
    // to wait. Its deadline of 1.25 s is the limit of 1250 ms.
    report("own name check", timeReadings([&](auto done) {
               done(WorkplaceReceiver().selfName("Divu - Sollerin™", uptime() + 1.25) == "match");
           }),
           "1250");
}

} // namespace
} // namespace sollerin

int main(int argc, char** argv)
{
    using namespace sollerin;
    bench::adoptBuildBundle();
    const QApplication application(argc, argv);
    storePermission(Permission::accessibility, PermissionStatus::authorized);
    // The client of the switch is gone before the meeting's own client starts.
    measureSwitch();
    measureMeeting();
}
