#include "Sollerin/devices/HandoverAttention.h"
#include "platform/core/ChildProcess.h"
#include "platform/ui/WindowAlert.h"
#include "tests/support/main/Testing.h"

#include <QApplication>
#include <QPushButton>
#include <QWindow>

#include <memory>
#include <vector>

// On a test desktop, whose window manager marks the windows that ask for the user.

namespace sollerin {
namespace {

// A window that the window manager shows without activating it, so that the application stays in the background.
class BackgroundWindow : public QWidget {
public:
    BackgroundWindow()
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        resize(240, 120);
        button.setGeometry(20, 20, 120, 32);
        show();
        EXPECT_TRUE(waitUntil([this] { return windowHandle() && windowHandle()->isExposed(); }));
    }

    // Whether the window manager shows that it asks for the user.
    bool asks() const { return property("_NET_WM_STATE").contains("_NET_WM_STATE_DEMANDS_ATTENTION"); }
    // Whether the window manager keeps the window minimised.
    bool iconic() const { return property("WM_STATE").contains("window state: Iconic"); }

    void minimise()
    {
        showMinimized();
        EXPECT_TRUE(waitUntil([this] { return iconic(); }));
    }
    // Hidden, a minimised window leaves the window manager's care once it has seen the window go.
    void withdraw()
    {
        hide();
        EXPECT_TRUE(waitUntil([this] { return !iconic(); }));
    }

    QPushButton button{this};

private:
    QByteArray property(const char* name) const
    {
        const Command xprop{.executable = "/usr/bin/xprop",
                            .arguments = {"-id", QString::number(winId()), name},
                            .environment = {{"PATH", qEnvironmentVariable("PATH")}}};
        const auto run = runBounded(Command(xprop).grantDesktop(), {.timeout = 30s});
        return run ? run->output : QByteArray();
    }
};

// The test desktop's window manager frees a window's frame without stopping the timer that flashes it while it asks
// for the user, and that timer may then crash it. So a window that has asked stays managed to the end of the process,
// when its flashing has long ended.
BackgroundWindow& keptWindow()
{
    static auto* const kept = new std::vector<std::unique_ptr<BackgroundWindow>>;
    return *kept->emplace_back(std::make_unique<BackgroundWindow>());
}

// The window manager takes requests in the order in which they were sent, so once a request for another window has
// taken effect, every earlier one has too.
void settle(const BackgroundWindow& other)
{
    const int token = windowAlert::request(&other.button, 10min);
    EXPECT_TRUE(waitUntil([&] { return other.asks(); }));
    windowAlert::cancel(token);
    EXPECT_TRUE(waitUntil([&] { return !other.asks(); }));
}

TEST(WindowAlert, AWindowAsksWhileAnyOfItsRequestsStands)
{
    BackgroundWindow& window = keptWindow();
    const BackgroundWindow& other = keptWindow();
    const int first = windowAlert::request(&window.button, 10min);
    const int second = windowAlert::request(&window.button, 10min);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    EXPECT_TRUE(waitUntil([&] { return window.asks(); }));

    windowAlert::cancel(first);
    windowAlert::cancel(first);
    windowAlert::cancel(0);
    settle(other);
    EXPECT_TRUE(window.asks()) << "the other request stands";

    windowAlert::cancel(second);
    settle(other);
    EXPECT_FALSE(window.asks());

    EXPECT_GT(windowAlert::request(&window.button, 1ms), 0);
    EXPECT_TRUE(waitUntil([&] { return !window.asks(); })) << "a request ends by itself";

    window.minimise();
    const int minimised = windowAlert::request(&window.button, 10min);
    ASSERT_GT(minimised, 0);
    EXPECT_TRUE(waitUntil([&] { return window.asks(); })) << "the window manager still keeps a minimised window";
    windowAlert::cancel(minimised);
    settle(other);
    EXPECT_FALSE(window.asks());

    BackgroundWindow hidden;
    hidden.minimise();
    hidden.withdraw();
    EXPECT_EQ(windowAlert::request(&hidden.button, 10min), 0);
}

TEST(HandoverAttention, WithdrawsItsWindowAlertWhenClearedOrWhenMotionIsReduced)
{
    BackgroundWindow& window = keptWindow();
    const BackgroundWindow& other = keptWindow();
    ASSERT_NE(QApplication::applicationState(), Qt::ApplicationActive);
    // An alert that ran out by itself before the window manager was asked would look withdrawn.
    HandoverAttention attention(10min);
    const std::pair<const char*, std::function<void()>> withdrawals[] = {
        {"clear", [&] { attention.clear(); }},
        {"reduce motion", [&] { attention.reduceMotionChanged(true); }},
    };
    int request = 0;
    // In the background the application may well be minimised.
    for (const bool minimised : {false, true}) {
        if (minimised)
            window.minimise();
        for (const auto& [name, withdraw] : withdrawals) {
            attention.show(&window.button, QString::number(++request));
            EXPECT_TRUE(waitUntil([&] { return window.asks(); })) << name << ", minimised " << minimised;
            withdraw();
            settle(other);
            EXPECT_FALSE(window.asks()) << name << ", minimised " << minimised;
        }
    }
    EXPECT_TRUE(HandoverAttention::badgeShown()) << "reduced motion leaves the request shown";
    attention.clear();
}

} // namespace
} // namespace sollerin
