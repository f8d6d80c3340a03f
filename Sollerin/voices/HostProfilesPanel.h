#pragma once

#include "Sollerin/voices/HostProfiles.h"
#include "platform/core/Timer.h"
#include "platform/ui/Forward.h"

class QWidget;

namespace sollerin {

// The user's editor of the profile library. It saves and selects through the same commands as the paired assistant.
// Main thread.
class HostProfilesPanel {
public:
    explicit HostProfilesPanel(HostProfiles& store);
    ~HostProfilesPanel();

    void open();
    void close();
    bool isVisible() const;
    // Brings the window up to date without showing it.
    ui::Window& prepare();

private:
    void build();
    template <typename Control>
    Control* addRow(const QString& label, Control* control, double y);
    void list(const QString& selectedId);
    void pick();
    void save();
    void selectProfile();
    void refresh();
    HostProfile edited() const;

    HostProfiles& store_;
    std::unique_ptr<ui::Window> window_;
    ui::PopUp* picker_ = nullptr;
    ui::TextField* id_ = nullptr;
    ui::TextField* displayName_ = nullptr;
    ui::TextField* wakeName_ = nullptr;
    ui::PopUp* avatar_ = nullptr;
    ui::PopUp* style_ = nullptr;
    ui::PopUp* voice_ = nullptr;
    ui::Label* message_ = nullptr;
    ui::Label* state_ = nullptr;
    // The library's entry as it was when it was put into the fields.
    std::optional<HostProfile> loaded_;
    Timer timer_;
};

} // namespace sollerin
