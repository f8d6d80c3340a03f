/*
 * Ties one quality object, held by reference and therefore required to outlive this one, to a
 * sheet that is created on demand and refreshed by a timer.
 */
#pragma once

#include "Sollerin/avatar/AvatarQuality.h"
#include "platform/core/Timer.h"
#include "platform/ui/Forward.h"

class QWidget;

namespace sollerin {

// The governor's settings, as a sheet for the user and as two commands for the assistant. Main thread.
class GPUControls {
public:
    explicit GPUControls(AvatarQuality& quality = AvatarQuality::shared());
    ~GPUControls();

    void open(QWidget* window);
    void close();
    Json status();
    Json configure(const Json& request);

private:
    struct Row {
        ui::Label* caption = nullptr;
        ui::Slider* slider = nullptr;
        ui::Label* value = nullptr;
    };

    void makeSheet();
    Row addRow(int index, const QString& caption, const QString& accessibleName, std::function<void(int)> moved);
    void refresh();
    void show(const Row& row, AvatarBudget::Tier tier);

    AvatarQuality& quality_;
    // The copy from the latest refresh, shared by the track painting and the descriptions.
    GPUHeadroom::Bands bands_;
    std::unique_ptr<ui::Window> sheet_;
    // This pointer and those below stay null until makeSheet runs, so they may be used only once
    // sheet_ exists.
    ui::CheckBox* automatic_ = nullptr;
    ui::Label* heading_ = nullptr;
    ui::Label* reading_ = nullptr;
    ui::Label* reason_ = nullptr;
    ui::Label* legend_ = nullptr;
    ui::Label* note_ = nullptr;
    ui::Label* footer_ = nullptr;
    Row lower_;
    Row upper_;
    Row dial_;
    Timer timer_;
};

} // namespace sollerin
