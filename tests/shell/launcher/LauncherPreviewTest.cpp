#include "Sollerin/shell/launcher/LauncherPreview.h"
#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"

using namespace sollerin;

TEST(LauncherPreview, ItsCheckAcceptsOnlyTheLineOfTheEngineThatDraws)
{
    ASSERT_NE(Gpu::shared(), nullptr);
    struct Case {
        Gpu* device;
        QString right;
        QString otherEngine;
    };
    const Case cases[] = {
        {Gpu::shared(), "Local preview  ·  Metal GPU", "Local preview  ·  CPU"},
        {nullptr, "Local preview  ·  CPU", "Local preview  ·  Metal GPU"},
    };
    for (const auto& [device, right, otherEngine] : cases) {
        ui::ImageView picture;
        ui::Label engine;
        ui::Button toggle;
        LauncherPreview preview({&picture, &engine, &toggle}, device);
        engine.setText(right);
        EXPECT_FALSE(preview.namesItsEngine()) << "nothing drawn yet";

        ASSERT_TRUE(preview.showStill());
        EXPECT_EQ(engine.text(), right);
        EXPECT_TRUE(preview.namesItsEngine()) << qPrintable(right);
        for (const QString& wrong : {otherEngine, right + "  ·  Still image", QString("Local preview unavailable"),
                                     QString(right).replace("  ", " "), QString()}) {
            engine.setText(wrong);
            EXPECT_FALSE(preview.namesItsEngine()) << qPrintable(wrong);
        }
    }
}
