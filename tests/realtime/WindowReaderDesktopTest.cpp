#include "Sollerin/realtime/LiveWindowContext.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/Text.h"
#include "platform/screen/ForeignWindow.h"
#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

class WindowReader : public testing::Test {
protected:
    WindowReader()
        : other(ChildProcess::launch(
                    Command{.executable = buildPath("tools/text-window"), .arguments = {"Guest 2 raised a hand"}}
                        .grantDesktop())
                    .value())
    {
        reader.now = [this] { return now; };
        EXPECT_TRUE(waitUntil([] { return ForeignWindow::list().value().size() == 1; }));
    }

    // Answers the picker as the user would.
    void press(const QString& title)
    {
        for (auto* widget : QApplication::allWidgets()) {
            if (auto* choices = dynamic_cast<ui::PopUp*>(widget)) {
                EXPECT_EQ(choices->count(), 2) << "our own windows are not offered";
                choices->setCurrentIndex(1);
                choices->action();
            }
        }
        for (auto* widget : QApplication::allWidgets()) {
            if (auto* button = dynamic_cast<ui::Button*>(widget); button && button->title() == title)
                button->click();
        }
        EXPECT_TRUE(waitUntil([&] { return reader.state() != LiveWindowContext::State::selecting; }));
    }

    Reply read(
        LiveWindowContext::Read options = {}, const std::function<void()>& meanwhile = [] {})
    {
        Reply reply;
        reader.capture(options, [&](const Reply& done) { reply = done; });
        meanwhile();
        EXPECT_TRUE(waitUntil([&] { return !reply.is_null(); }));
        return reply;
    }

    ChildProcess other;
    double now = 0;
    LiveWindowContext reader;
};

TEST_F(WindowReader, ReadsThePickedWindowAndNeverWhatCoversIt)
{
    ui::Window cover("Cover", {1200, 700}, {.floating = true});
    cover.add(new ui::Label(QString("Confidential ").repeated(400), ui::font(24)), {0, 0, 1200, 700});
    cover.present();
    ASSERT_TRUE(waitUntil([&] { return cover.isActiveWindow(); }));

    ASSERT_TRUE(reader.select({.allowJPEG = true, .lifetimeSeconds = 600}));
    EXPECT_EQ(read()["error"], "not_selected");
    press("Share window");

    // The window may need a moment to draw itself again.
    Reply reply;
    for (int attempt = 0; attempt < 20 && reply["cues"].empty(); ++attempt) {
        now += 1;
        reply = read({.includeJPEG = true, .maxJPEGBytes = 36'864});
        EXPECT_THAT(reply.value("untrustedScreenText", ""), testing::Not(testing::HasSubstr("Confidential")));
    }
    EXPECT_EQ(reply["untrustedScreenText"], "Guest 2 raised a hand");
    EXPECT_EQ(reply["cues"], Json::array({"raised_hand_label"}));
    EXPECT_EQ(QImage::fromData(decodeBase64(*textAt(reply, "jpegBase64")).value()).size(), QSize(600, 300));
    EXPECT_EQ(read()["error"], "rate_limited");

    other.kill();
    ASSERT_TRUE(other.wait(60s));
    now += 1;
    EXPECT_EQ(read()["error"], "changed");
    EXPECT_FALSE(reader.selected());
}

TEST_F(WindowReader, APickEndsWhenItIsCancelledStoppedOrOverdue)
{
    const LiveWindowContext::Pick pick{.lifetimeSeconds = 600};
    ASSERT_TRUE(reader.select(pick));
    EXPECT_FALSE(reader.select(pick));
    press("Cancel");
    EXPECT_EQ(read()["error"], "cancelled");

    ASSERT_TRUE(reader.select(pick));
    press("Share window");
    EXPECT_EQ(read({.includeJPEG = true})["error"], "jpeg_denied");
    EXPECT_EQ(read({}, [&] { reader.stop(); })["error"], "cancelled");

    ASSERT_TRUE(reader.select(pick));
    press("Share window");
    EXPECT_EQ(read({}, [&] { now = 600; })["error"], "expired");
}

} // namespace
} // namespace sollerin
