/*
 * Runs the built program once for each room check and judges it by its exit status and output,
 * which is one line of text for the controls check and a PNG for the others.
 */
#include "Sollerin/common/LaunchSettings.h"
#include "platform/core/Bundle.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/Defaults.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

TEST(RoomChecks, EachPassesWithoutADisplayAndStoresNothing)
{
    const QMap<QString, QSize> pictures{{"--check-access-ui", {626, 668}}, {"--check-room-slide", {640, 360}}};
    QDir().mkpath(buildPath("screenshots"));
    for (const auto& option : LaunchSettings::roomChecks) {
        SCOPED_TRACE(option.toStdString());
        // The child gets the test's own home, so anything it stored would show in the last
        // expectation. Its errors bypass the captured output, which must hold nothing but the
        // picture.
        const auto result = runBounded({.executable = Bundle::main().program("Sollerin"),
                                        .arguments = {option},
                                        .environment = {{"HOME", QDir::homePath()}},
                                        .errors = Command::Stream::inherited},
                                       {.timeout = 300s, .maxOutputBytes = 16 << 20});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 0);
        if (option == "--check-room-controls") {
            EXPECT_EQ(result->output, "Private slide, avatar, hand, mute, revocation and expiry checks passed.\n");
            continue;
        }
        // Bytes that are no PNG give a null image of size 0 × 0, which fails here too.
        EXPECT_EQ(QImage::fromData(result->output, "PNG").size(), pictures.value(option, {1036, 728}));
        writeTestFile(buildPath("screenshots/" + option.mid(2) + ".png"), result->output);
    }
    EXPECT_EQ(Defaults::standard().keys(), QStringList());
}

} // namespace
} // namespace sollerin
