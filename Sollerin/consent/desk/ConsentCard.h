#pragma once

#include "Sollerin/devices/HandoverAttention.h"
#include "platform/ui/Forward.h"

namespace sollerin {

// The consent card, laid over the main window, which must outlive it. It only shows what it is given. Main thread.
class ConsentCard {
public:
    struct Content {
        QString title;
        QString headline;
        QString info;
        QString state;
        // A button without a title is hidden.
        QString main = {};
        QString alternative = {};
    };

    struct Actions {
        std::function<void()> main;
        std::function<void()> alternative;
        std::function<void()> withdraw;
    };

    ConsentCard(ui::Window* window, Actions actions);
    ~ConsentCard();

    // Also brings the window to the front.
    void show();
    // `key` names the state: the same one is not drawn, and does not ask for attention, a second time.
    void render(const QString& key, const Content& content);
    void remove();

private:
    ui::Window* const window_;
    QPointer<ui::View> card_;
    ui::Label* title_;
    ui::Label* headline_;
    ui::Label* info_;
    ui::Label* state_;
    ui::Button* main_;
    ui::Button* alternative_;
    HandoverAttention attention_;
    QString displayed_;
};

} // namespace sollerin
