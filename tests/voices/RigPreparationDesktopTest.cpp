/*
 * Checks how a stage for a 3D profile is prepared in advance and then handed over. A warm call
 * starts a stage for one profile and reports through its callback; a later warm replaces it, and
 * take gives the stage away once it is ready. The first test uses real stages and follows the
 * handover, while the second supplies its own factory so that it can make a stage fail before and
 * after it was ready.
 */
#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/voices/ProfileRigPreparation.h"
#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

TEST(ProfileRigPreparation, HandsOverOnlyTheLatestProfileAndOnlyOnceItHasFilmed)
{
    const HostProfile replaced{"divu", "Divu", "Divu", "divu", "3d", "heart"};
    const HostProfile wanted{"zudiva", "Zudiva", "Zudiva", "zudiva", "3d", "michael"};
    ui::Window room("Room", {640, 360});
    auto* portrait = room.add(new ui::ImageView, {0, 0, 640, 360});
    room.present();

    ProfileRigPreparation preparation;
    std::optional<bool> ready;
    preparation.warm(replaced, portrait, [](bool) { ADD_FAILURE() << "a replaced preparation completed"; });
    preparation.warm(wanted, portrait, [&](bool filmed) { ready = filmed; });
    // The preparation has only begun, so there is no stage to take yet and no leave to switch.
    EXPECT_FALSE(preparation.take(wanted));
    EXPECT_FALSE(preparation.canReplace(wanted, replaced, false));

    // The preparation's own deadlines depend on the machine's speed, so one that ran out is started again.
    ASSERT_TRUE(waitUntil([&] {
        // An empty optional does not equal false, so this starts again only after a reported
        // failure and not while the attempt is still running.
        if (ready == false) {
            ready.reset();
            preparation.warm(wanted, portrait, [&](bool filmed) { ready = filmed; });
        }
        return ready == true;
    }));
    EXPECT_TRUE(preparation.readyFor(wanted));
    // Asking for another profile yields nothing and must leave the ready stage in place for the
    // take that follows.
    EXPECT_FALSE(preparation.take(replaced));

    const auto rig = preparation.take(wanted);
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->host(), LocalHost::zudiva);
    // After the handover the stage belongs to the caller. Its failure must not reach the old
    // callback, which would set ready to false.
    rig->receive({{"event", "failure"}});
    EXPECT_EQ(ready, true) << "a stage that was handed over still reported to its preparation";
    EXPECT_FALSE(preparation.profile());
}

TEST(ProfileRigPreparation, ReportsARigLostBeforeOrAfterItWasReady)
{
    const HostProfile wanted{"zudiva", "Zudiva", "Zudiva", "zudiva", "3d", "michael"};
    ui::Window room("Room", {640, 360});
    auto* portrait = room.add(new ui::ImageView, {0, 0, 640, 360});
    room.present();
    // Keeps each stage alive after the preparation has let go of it, so the test can still send it
    // events and see that its view is gone.
    std::vector<std::shared_ptr<AvatarStage>> made;
    ProfileRigPreparation preparation([&](LocalHost host) {
        return made.emplace_back(std::make_shared<AvatarStage>(host, AvatarStage::Options{.test = true}));
    });

    std::vector<bool> outcomes;
    // Set while an attempt runs. Without it each poll would call warm again and replace the
    // attempt before it could finish.
    bool pending = false;
    const auto note = [&](bool ready) {
        outcomes.push_back(ready);
        pending = false;
    };
    preparation.warm(wanted, portrait, note);
    made.back()->receive({{"event", "failure"}});
    EXPECT_EQ(outcomes, std::vector{false});
    EXPECT_FALSE(made.back()->view()) << "a failed preparation left its page running";
    EXPECT_FALSE(preparation.profile());

    // As above, a deadline that ran out on a slow machine is tried again.
    ASSERT_TRUE(waitUntil([&] {
        if (outcomes == std::vector{true})
            return true;
        if (!pending) {
            outcomes.clear();
            pending = true;
            preparation.warm(wanted, portrait, note);
        }
        return false;
    }));
    // The callback is called a second time when a ready stage fails before it was taken, so it
    // must not be written as if it ran once.
    made.back()->receive({{"event", "failure"}});
    EXPECT_EQ(outcomes, (std::vector{true, false}));
    EXPECT_FALSE(preparation.readyFor(wanted));
    EXPECT_FALSE(made.back()->view());
}

} // namespace
} // namespace sollerin
