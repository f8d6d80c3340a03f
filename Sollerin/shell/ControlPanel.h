#pragma once

#include "platform/core/Json.h"
#include "platform/core/Words.h"
#include "platform/ui/Forward.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <functional>
#include <map>

namespace sollerin {

// The settings drawer of the main window. It draws the page it is told to and reports what was pressed; the room
// decides everything. Main thread.
class ControlPanel : public ui::View {
public:
    enum class Page { home, avatar, voice, devices, meetings, privacy, updates, uninstall };

    static constexpr auto pageWords = words<Page>({
        {Page::home, "home"},
        {Page::avatar, "avatar"},
        {Page::voice, "voice"},
        {Page::devices, "devices"},
        {Page::meetings, "meetings"},
        {Page::privacy, "privacy"},
        {Page::updates, "updates"},
        {Page::uninstall, "uninstall"},
    });

    struct Content {
        // The update machine's status.
        Json updates = Json::object();
        QString profile;
        QString voice;
        QString styleName;
        bool busy = false;
        // The optional components that are installed.
        QStringList drivers;
        QString note;
        bool present = true;
    };

    static constexpr QSizeF designSize{676, 728};

    ControlPanel();

    std::function<void(const QString& page)> choose;
    std::function<void(const QString& word)> perform;
    std::function<void(const Json& request)> changed;
    // Gets the keyboard back when the drawer closes.
    QPointer<QWidget> trigger;

    void render(Page page, const Content& content);
    void badge(bool on);
    void close();
    Page page() const { return page_; }

protected:
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent*) override {}

private:
    static constexpr QColor ink{16, 47, 56};
    static constexpr QColor secondary{67, 95, 103};
    static constexpr QColor teal{0, 106, 96};
    static constexpr QColor mist{226, 242, 238};
    static constexpr QColor navy{16, 47, 55};
    static constexpr QColor snow{245, 249, 248};
    static constexpr QColor dim{200, 222, 218};
    static constexpr QColor disabledFace{229, 235, 234};

    void buildRail();
    void highlight(Page page);
    void drawRows(const Content& content);
    void drawUpdates(const Content& content);
    void drawUpdateOptions();
    void drawUninstall(const Content& content);
    void changeOption(const QString& key, bool on);

    ui::Label* label(const QString& text, const QFont& font, const QColor& color, const QRectF& frame);
    void box(double top, double height, const QColor& color);
    ui::Button* button(const QString& title, const QString& word, const QRectF& frame, bool enabled = true);

    Page page_ = Page::home;
    Json snapshot_ = Json::object();
    std::map<Page, ui::Button*> nav_;
    ui::View* rail_;
    ui::View* area_;
    ui::View* marker_ = nullptr;
    ui::Label* dot_ = nullptr;
    ui::Button* closeButton_;
};

// The first letter of each word in upper case, the others in lower case.
QString capitalized(const QString& text);

} // namespace sollerin
