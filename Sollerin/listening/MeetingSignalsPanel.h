#pragma once

#include "Sollerin/listening/MeetingSignals.h"
#include "platform/core/Timer.h"
#include "platform/ui/Forward.h"

namespace sollerin {

// The user's window onto the meeting signals. It changes them through the same commands as the paired chat, quoting
// the revision that it last showed. Main thread.
class MeetingSignalsPanel {
public:
    explicit MeetingSignalsPanel(MeetingSignals& model);
    ~MeetingSignalsPanel();

    void open();
    void close();
    // Null until it has been opened.
    ui::Window* window() const { return window_.get(); }

    // The line under the title.
    std::function<QString()> addressing = [] { return QString(); };
    std::function<void()> openAddressing;

private:
    struct Row {
        ui::CheckBox* toggle;
        ui::Button* apply;
        ui::Label* status;
    };
    // Where an outcome is told in other words than usual.
    struct Wording {
        const char* saved;
        const char* invalid;
    };

    void build();
    void addSignalRow(ui::View& rows, const MeetingSignals::Item& item, double top);
    void addActivityOptions(ui::View& rows, double top);
    void addDetailOptions(ui::View& rows, double top);
    void addLanguageOptions(ui::View& rows, double top);
    ui::CheckBox* overlaySwitch(const QString& title, const char* key);

    void refresh();
    void refreshLanguage(const QString& session);
    void refreshDetails();
    void refreshActivities();
    void refreshRow(const Json& signal);

    void submit(const QString& action, const Json& request, MeetingSignals::Sender sender = {}, Wording wording = {});
    void editOverlay(const Json& options, Wording wording = {});
    // The switch goes as the overlay row shows it, so an option change never turns the overlay on or off behind it.
    void editOverlayAsShown(const Json& options);
    void editActivities();
    void editCorner();
    void resetActivityCaptions();
    void editLanguage();

    MeetingSignals& signals_;
    std::unique_ptr<ui::Window> window_;
    Timer timer_;
    QString session_;
    std::int64_t revision_ = 0;
    // What was last written into the tag field, so that a refresh leaves the user's typing alone.
    std::optional<QString> displayedLanguage_;

    ui::Label* summary_ = nullptr;
    ui::Label* notice_ = nullptr;
    ui::Button* pause_ = nullptr;
    std::map<QString, Row> rows_;
    std::vector<ui::CheckBox*> activityButtons_;
    ui::PopUp* cornerPopup_ = nullptr;
    ui::Button* resetWording_ = nullptr;
    ui::PopUp* countryPopup_ = nullptr;
    ui::CheckBox* automaticLanguage_ = nullptr;
    ui::PopUp* englishFlag_ = nullptr;
    ui::Label* effectiveIndicator_ = nullptr;
    ui::CheckBox* showAgent_ = nullptr;
    ui::CheckBox* showModel_ = nullptr;
    ui::CheckBox* showVersion_ = nullptr;
    ui::CheckBox* sleepEyes_ = nullptr;
    ui::Button* clearModel_ = nullptr;
    ui::TextField* languageTag_ = nullptr;
    ui::Label* modelInfo_ = nullptr;
};

} // namespace sollerin
