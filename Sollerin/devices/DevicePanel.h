#pragma once

#include "Sollerin/devices/SessionSelection.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Window.h"

#include <array>

namespace sollerin {

// The controls of the virtual-devices sheet. They are also the model of what is selected, and are read even when the
// sheet was never shown; the device controller gives them their actions and states. Main thread.
class DevicePanel : public ui::Window {
public:
    struct Switch {
        DeviceSelection device;
        const char* nativeTitle;
        const char* compatibilityTitle;
        const char* description;
        ui::CheckBox* box = nullptr;
    };

    enum SummaryRow { audioRow, speechRow, cameraRow, receiverRow };

    DevicePanel();

    bool isAttached() const;
    DeviceProviderChoice provider() const;
    bool showsCompatibility() const { return provider() == DeviceProviderChoice::compatibility; }
    DeviceSelection selected() const;
    void showDevices(DeviceProviderChoice provider, DeviceSelection devices);
    SoloAddressing selectedAddress() const;
    void showAddress(const SoloAddressing& address);
    std::optional<SoloIdle> idle() const;
    void showIdle(SoloIdle idle);

    // The editing view.
    ui::View* advanced;
    ui::Label* headline;
    ui::Segmented* outputRoute;
    ui::Label* routeHelp;
    std::array<Switch, 3> switches;
    ui::CheckBox* checkedZoom;
    ui::CheckBox* solo;
    ui::CheckBox* keepOpen;
    ui::Label* addressTitle;
    ui::PopUp* addressPicker;
    ui::CheckBox* dyad;
    ui::Label* idleTitle;
    ui::PopUp* idlePicker;
    ui::CheckBox* remember;
    ui::Button* withdraw;
    ui::Button* enable;
    ui::Button* test;
    ui::Button* publish;

    // The view of an assistant's proposal.
    ui::View* summary;
    ui::Label* heading;
    ui::Label* duration;
    std::array<ui::Label*, 4> summaryRows;
    ui::CheckBox* requestControl;
    ui::Button* options;
    ui::Button* accessSetup;
    ui::Button* micSettings;
    ui::Button* openAccess;
    ui::Button* showInstalled;

    // In both views.
    ui::Label* scope;
    ui::Label* status;
    ui::Button* handover;
    ui::Button* done;

private:
    void buildDevices();
    void buildSoloOptions();
    void buildSummary();
    void buildButtons();
};

} // namespace sollerin
