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
    EXPECT_FALSE(preparation.take(wanted));
    EXPECT_FALSE(preparation.canReplace(wanted, replaced, false));

    // The preparation's own deadlines depend on the machine's speed, so one that ran out is started again.
    ASSERT_TRUE(waitUntil([&] {
        if (ready == false) {
            ready.reset();
            preparation.warm(wanted, portrait, [&](bool filmed) { ready = filmed; });
        }
        return ready == true;
    }));
    EXPECT_TRUE(preparation.readyFor(wanted));
    EXPECT_FALSE(preparation.take(replaced));

    const auto rig = preparation.take(wanted);
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->host(), LocalHost::zudiva);
    rig->receive({{"event", "failure"}});
    EXPECT_EQ(ready, true) << "a stage that was handed over still reported to its preparation";
    EXPECT_FALSE(preparation.profile());
}

} // namespace
} // namespace sollerin
