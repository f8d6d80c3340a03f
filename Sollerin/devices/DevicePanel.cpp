#include "Sollerin/devices/DevicePanel.h"

#include "Sollerin/devices/HandoffScope.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

using ui::Weight;

constexpr QRectF wholePanel(0, 0, 626, 668);
constexpr QColor ink(14, 43, 54);
constexpr QColor accent(0, 102, 89);

template <class Widget>
Widget* put(ui::View* parent, const QString& identifier, Widget* widget, const QRectF& frame,
            const QString& toolTip = {})
{
    widget->setObjectName(identifier);
    widget->setToolTip(toolTip);
    return parent->add(widget, frame);
}

ui::Label* label(const QString& text, int size, Weight weight = Weight::regular, const QColor& color = ink)
{
    return new ui::Label(text, ui::font(size, weight), color);
}

ui::CheckBox* option(const QString& title)
{
    auto* box = new ui::CheckBox(title);
    box->setFont(ui::font(12));
    return box;
}

} // namespace

DevicePanel::DevicePanel()
    : Window("Sollerin™ · Virtual devices", wholePanel.size(), {.closable = false})
    , advanced(add(new ui::View, wholePanel))
    , switches{{{DeviceSelection::webcam, "Sollerin™ Webcam", "Live avatar → OBS Virtual Camera",
                 "Only the animated avatar with an AI label. No desktop, chat or physical camera."},
                {DeviceSelection::mic, "Sollerin™ Mic", "Mic → BlackHole 2ch",
                 "Send one reply at a time to apps using this mic. No local playback of replies."},
                {DeviceSelection::speaker, "Sollerin™ Speaker", "Speaker ← BlackHole 16ch",
                 "Hear all apps using this output during Listening. Your physical mic stays off."}}}
    , summary(add(new ui::View, wholePanel))
{
    content()->setFill({240, 245, 244});
    summary->hide();
    buildDevices();
    buildSoloOptions();
    buildSummary();
    buildButtons();
    scope = put(content(), "devices.scope", label({}, 12), {30, 128, 566, 55});
    status = put(content(), "devices.status", label({}, 12, Weight::medium), {30, 88, 566, 39});
}

void DevicePanel::buildDevices()
{
    advanced->add(label("Virtual devices", 24, Weight::semibold), {26, 614, 335, 34});
    headline = put(advanced, "devices.headline", label("Off", 14, Weight::semibold, accent), {350, 616, 248, 24});
    headline->setAlignment(Qt::AlignRight | Qt::AlignTop);
    outputRoute = put(advanced, "devices.provider", new ui::Segmented({"Sollerin™ devices", "OBS + BlackHole"}),
                      {21, 574, 584, 35});
    outputRoute->setAccessibleName("Virtual device provider");
    outputRoute->setSelected(segmentOf(DeviceProviderChoice::native));
    routeHelp = put(advanced, "devices.routeHelp", label({}, 13), {27, 517, 575, 50});

    double y = 482;
    for (auto& each : switches) {
        advanced->add(ui::panel(ui::color::white, 12), {24, y - 27, 578, 54});
        const QString name = QString(each.nativeTitle).section(' ', 1).toLower();
        each.box = put(advanced, "devices." + name, new ui::CheckBox(each.nativeTitle), {36, y - 2, 510, 23});
        each.box->setFont(ui::font(15, Weight::semibold));
        each.box->setAccessibleDescription(each.description);
        advanced->add(label(each.description, 12, Weight::regular, ui::color::muted), {60, y - 25, 536, 22});
        y -= 59;
    }
}

void DevicePanel::buildSoloOptions()
{
    checkedZoom =
        put(advanced, "devices.checkedZoom",
            option("I tested Zoom in both directions with 2ch as mic and 16ch as speaker."), {29, 307, 573, 24});
    solo = put(advanced, "devices.solo", option("Solo Zoom test · Skip individual text reviews"), {29, 283, 573, 24},
               "Only for your own private room. Stop if anyone joins or permission changes.");
    keepOpen = put(
        advanced, "devices.keepOpen",
        option("Keep Zoom mic open between replies · Muting each time adds a short delay"), {29, 259, 573, 24},
        "Unmute only your AI participant in Zoom. Other apps on this route may be heard. Mute on stop or if anyone joins. Record only with permission.");

    addressTitle = advanced->add(label("Reply when", 12), {30, 226, 122, 20});
    addressPicker = put(advanced, "devices.address", new ui::PopUp({"Called by name", "Addressed in context"}),
                        {152, 223, 190, 31});
    addressPicker->setAccessibleName("How Sollerin decides when to answer");
    dyad = put(
        advanced, "devices.dyad", option("Expect questions from me"), {349, 226, 255, 25},
        "In this one-person room, treat direct questions and follow-ups as intended for your AI unless the words suggest otherwise.");

    idleTitle = advanced->add(label("Pause listening after", 12), {30, 194, 122, 20});
    idlePicker =
        put(advanced, "devices.idle", new ui::PopUp, {152, 191, 190, 31},
            "Silence is measured between addressed questions. The session still ends at 30 minutes or 30 replies.");
    idlePicker->setAccessibleName("Solo listening pause");
    for (const auto each : soloIdleWords.cases())
        idlePicker->addItem(labelOf(each));
    remember = put(
        advanced, "devices.remember", option("Remember solo test settings"), {349, 194, 255, 25},
        "Prefill these choices after you verify Zoom. Start and consent are always required. Clear this and start devices to forget.");
}

void DevicePanel::buildSummary()
{
    constexpr std::pair<const char*, const char*> rows[] = {{"waveform", "Virtual audio"},
                                                            {"text.bubble", "Conversation"},
                                                            {"video", "Video and identity"},
                                                            {"mic", "Zoom microphone"}};
    heading = put(summary, "devices.heading", label({}, 22, Weight::bold), {30, 620, 566, 30});
    heading->setWordWrap(false);
    duration = put(summary, "devices.duration", label({}, 13, Weight::medium, accent), {30, 579, 566, 38});
    for (std::size_t row = 0; row < summaryRows.size(); ++row) {
        const double y = 537 - 96 * double(row);
        summary->add(ui::panel(ui::color::white, 12), {24, y - 55, 578, 88});
        summary->add(new ui::ImageView(rows[row].first, accent, 17), {37, y + 2, 25, 24});
        summary->add(label(rows[row].second, 14, Weight::semibold), {72, y, 220, 23});
        summaryRows[row] = summary->add(label({}, 13), {72, y - 50, 512, 50});
    }
    requestControl =
        put(summary, "devices.zoomMicChoice", new ui::CheckBox("Let my AI manage its Zoom mic"), {364, 250, 228, 26},
            "Optional. Uncheck to operate Zoom mute yourself. This does not change your Mac privacy settings.");
}

void DevicePanel::buildButtons()
{
    handover = put(content(), "devices.handover", new ui::Button(HandoffScope::title), {24, 46, 578, 40});
    handover->setFont(ui::font(16, Weight::semibold));
    handover->setFace(accent, 10);
    handover->setTint(ui::color::white);

    withdraw = put(advanced, "devices.withdraw", new ui::Button("Stop & revoke"), {19, 8, 121, 34});
    withdraw->setBezelColor(ui::color::red);
    enable = put(advanced, "devices.enable", new ui::Button("Enable webcam…"), {138, 8, 134, 34});
    test = put(advanced, "devices.test", new ui::Button("Run local check"), {270, 8, 125, 34});
    publish = put(advanced, "devices.publish", new ui::Button("Allow devices only"), {393, 8, 144, 34},
                  "Start the selected devices. Start listening manually after pairing.");

    options = put(summary, "devices.options", new ui::Button("Device options…"), {19, 8, 146, 34});
    accessSetup = put(
        summary, "devices.accessibilitySetup", new ui::Button("Set up Accessibility…"), {165, 8, 190, 34},
        "macOS Accessibility lets an app control other apps. Only enable Sollerin if you trust it. Turn it off later in Privacy & Security.");
    micSettings = put(summary, "devices.microphoneSetup", new ui::Button("Microphone settings…"), {355, 8, 180, 34});
    openAccess = put(summary, "devices.openAccessibilitySettings", new ui::Button("Settings…"), {332, 8, 102, 34},
                     "Open Privacy & Security. macOS may call this Device Control and Data Access.");
    showInstalled = put(summary, "devices.showApp", new ui::Button("Show app"), {435, 8, 99, 34},
                        "Select the running copy of Sollerin in Finder so you can identify it in System Settings.");
    done = put(content(), "devices.done", new ui::Button("Done"), {535, 8, 72, 34});
}

bool DevicePanel::isAttached() const
{
    return ui::sheetParent(this) != nullptr;
}

DeviceProviderChoice DevicePanel::provider() const
{
    return providerOfSegment(outputRoute->selected());
}

DeviceSelection DevicePanel::selected() const
{
    DeviceSelection devices;
    for (const auto& each : switches) {
        if (each.box->isChecked())
            devices |= each.device;
    }
    return devices;
}

void DevicePanel::showDevices(DeviceProviderChoice provider, DeviceSelection devices)
{
    outputRoute->setSelected(segmentOf(provider));
    for (const auto& each : switches)
        each.box->setChecked(devices.contains(each.device));
}

SoloAddressing DevicePanel::selectedAddress() const
{
    return {addressPicker->currentIndex() == 1 ? SoloAddressing::Mode::contextual : SoloAddressing::Mode::named,
            dyad->isChecked()};
}

void DevicePanel::showAddress(const SoloAddressing& address)
{
    addressPicker->setCurrentIndex(address.mode == SoloAddressing::Mode::contextual ? 1 : 0);
    dyad->setChecked(address.soloDyadHint);
}

std::optional<SoloIdle> DevicePanel::idle() const
{
    return idlePicker->currentIndex() < 0 ? std::nullopt : std::optional(SoloIdle(idlePicker->currentIndex()));
}

void DevicePanel::showIdle(SoloIdle idle)
{
    idlePicker->setCurrentIndex(std::to_underlying(idle));
}

} // namespace sollerin
