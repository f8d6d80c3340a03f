/*
 * Reads machine state from a made-up file tree and checks how permission requests are answered.
 * The kernel reader takes a root folder, so each file written below changes what the next call
 * sees. Permission requests share one prompt and one stored answer.
 */
#include "platform/system/Permissions.h"
#include "platform/system/SystemConditions.h"
#include "tests/support/main/Testing.h"

using namespace sollerin;

TEST(SystemConditions, FollowTheKernelAndAreNominalWithoutIt)
{
    const QTemporaryDir root;
    EXPECT_EQ(SystemConditions::readKernel(root.path()), SystemConditions());

    const QString zone = root.filePath("sys/class/thermal/thermal_zone0/");
    writeTestFile(zone + "trip_point_0_type", "passive\n");
    writeTestFile(zone + "trip_point_0_temp", "85000\n");
    writeTestFile(zone + "trip_point_1_type", "critical\n");
    writeTestFile(zone + "trip_point_1_temp", "105000\n");
    using enum ThermalState;
    // The trip points are 85000 and 105000. 86000 is past the first and gives serious; 80000 is
    // already fair at 5000 below the first, and 101000 already critical at 4000 below the second.
    for (const auto& [temperature, state] :
         {std::pair{"60000", nominal}, {"80000", fair}, {"86000", serious}, {"101000", critical}}) {
        writeTestFile(zone + "temp", temperature);
        EXPECT_EQ(SystemConditions::readKernel(root.path()).thermalState, state) << temperature;
    }

    writeTestFile(root.filePath("proc/pressure/memory"), "some avg10=31.00 avg60=2.00\nfull avg10=1.50 avg60=0.00\n");
    EXPECT_EQ(SystemConditions::readKernel(root.path()).memoryPressure, MemoryPressure::warning);
}

TEST(Permissions, OnePromptAnswersEveryRequestAndIsRemembered)
{
    std::vector<std::function<void(bool)>> prompts;
    installPermissionWindows({.prompt = [&](Permission, auto answer) { prompts.push_back(answer); }});
    std::vector<bool> answers;
    const auto request = [&] {
        requestPermission(Permission::microphone, [&](bool granted) { answers.push_back(granted); });
    };
    request();
    request();
    // Two requests are waiting when the one answer arrives, and the third comes after it. All
    // three get false, though no second prompt opens.
    prompts.at(0)(false);
    request();
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers, std::vector<bool>(3, false));
    EXPECT_EQ(prompts.size(), 1U);
    EXPECT_EQ(permissionStatus(Permission::microphone), PermissionStatus::denied);
}
