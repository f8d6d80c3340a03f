/*
 * Checks, for drawing on the GPU and on the CPU, that the preview accepts its engine label only
 * after it has drawn and only with the exact wording for that engine.
 */
#include "Sollerin/shell/launcher/LauncherPreview.h"
#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"

using namespace sollerin;

TEST(LauncherPreview, ItsCheckAcceptsOnlyTheLineOfTheEngineThatDraws)
{
    // Without a GPU both cases would pass a null device and the first would expect the wrong
    // label.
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
        // The still image suffix is allowed, but only in full: a shortened suffix, single spaces
        // or an empty label must fail below.
        for (const QString& shown : {right, right + "  ·  Still image"}) {
            engine.setText(shown);
            EXPECT_TRUE(preview.namesItsEngine()) << qPrintable(shown);
        }
        for (const QString& wrong :
             {otherEngine, otherEngine + "  ·  Still image", right + "  ·  Still", QString("Local preview unavailable"),
              QString(right).replace("  ", " "), QString()}) {
            engine.setText(wrong);
            EXPECT_FALSE(preview.namesItsEngine()) << qPrintable(wrong);
        }
    }
}
