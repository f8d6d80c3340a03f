/*
 * Builds the two windows through which the user answers for a permission: a prompt with two
 * buttons, and a settings page with a row for each entry in `wordings`. `providePermissionWindows`
 * hands both functions to the permission code, which calls them when needed. The prompt passes its
 * answer to a callback, while a check box on the page stores the new status itself.
 */
#include "platform/ui/PermissionWindows.h"

#include "platform/system/Permissions.h"
#include "platform/ui/Kit.h"

#include <QApplication>
#include <QPointer>

namespace sollerin::ui {
namespace {

// `wish` completes the prompt's question, "Allow … to …?", and `purpose` explains it there and in
// the settings row.
struct Wording {
    Permission permission;
    const char* symbol;
    const char* title;
    const char* wish;
    const char* purpose;
};

constexpr Wording wordings[] = {
    {Permission::microphone, "mic", "Microphone", "use the microphone",
     "Hear your questions, and the meeting’s sound when you allow it."},
    {Permission::camera, "video", "Camera Extensions", "add its virtual webcam",
     "Show the avatar to other programs as a webcam."},
    {Permission::accessibility, "hand.raised", "Accessibility", "control other windows",
     "Read and press the audio controls of your meeting client."},
    {Permission::screenCapture, "rectangle.on.rectangle", "Screen capture", "capture a window",
     "Read the one window that you pick."},
};

void prompt(Permission permission, std::function<void(bool)> answer)
{
    // The result is used unchecked, so every permission that can be prompted for needs an entry in
    // `wordings`.
    const auto& wording = *std::ranges::find(wordings, permission, &Wording::permission);
    auto* alert =
        new Alert(QString("Allow %1 to %2?").arg(QApplication::applicationName(), wording.wish), wording.purpose);
    alert->setObjectName("permission.prompt");
    alert->setWindowFlag(Qt::WindowStaysOnTopHint);
    // The prompt may appear under the user's typing, so no key agrees.
    alert->addButton("Allow")->setKeyEquivalent(Qt::Key_unknown);
    alert->button(0)->setBezelColor(color::accent);
    alert->addButton("Don’t Allow")->setKeyEquivalent(Qt::Key_Escape);
    // Keeps the keyboard focus off the buttons, so that typing does not press one.
    alert->content()->setFocus();
    // Buttons answer with their index, so only "Allow", the first, gives 0 and so true. Without a
    // parent the alert is not modal.
    alert->begin(nullptr, [answer = std::move(answer)](int response) { answer(response == 0); });
}

View* settingsRow(const Wording& wording)
{
    const auto status = permissionStatus(wording.permission);
    // A restricted permission still gets its row, but with the reason in place of the purpose and
    // a box that cannot be changed.
    const bool banned = status == PermissionStatus::restricted;
    auto* row = new View({0, 0}, Origin::topLeft);
    row->setFill(color::white, 12);
    row->add(new ImageView(wording.symbol, color::accent, 18), {15, 19, 24, 26});
    row->add(new Label(wording.title, font(14, Weight::semibold)), {53, 13, 300, 20});
    row->add(new Label(banned ? "Turned off by your administrator." : wording.purpose, font(12), color::muted),
             {53, 34, 390, 18});

    auto* allowed = row->add(new CheckBox("Allow"), {446, 20, 66, 24});
    allowed->setObjectName("permission." + permissionWords.word(wording.permission));
    allowed->setAccessibleName(QString("Allow %1").arg(wording.title));
    allowed->setChecked(status == PermissionStatus::authorized);
    allowed->setEnabled(!banned);
    // Set after `setChecked`, so that filling in the row stores nothing.
    allowed->action = [allowed, permission = wording.permission] {
        storePermission(permission, allowed->isChecked() ? PermissionStatus::authorized : PermissionStatus::denied);
    };
    return row;
}

void showSettings(Permission wanted)
{
    // Becomes null by itself once the window is deleted. An open page is replaced, not raised, so
    // the rows show the present statuses.
    static QPointer<Window> shown;
    if (shown)
        shown->close();

    auto* page = new Window("Permissions", {568, 396}, {.origin = Origin::topLeft});
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->setObjectName("permission.settings");
    page->cancel = [page] { page->close(); };
    page->add(new Label("Permissions", font(22, Weight::bold)), {24, 20, 520, 30});
    page->add(new Label(QString("Choose what %1 may use on this computer.").arg(QApplication::applicationName()),
                        font(13), color::muted),
              {24, 53, 520, 20});
    double top = 88;
    // Rows are 64 high and 74 apart. Four of them start at 88 and end at 374, which leaves 22
    // below in a window 396 high, as at the sides; another entry needs a higher window.
    for (const auto& wording : wordings) {
        auto* row = page->add(settingsRow(wording), {22, top, 524, 64});
        // Points out the row that the caller asked about.
        if (wording.permission == wanted)
            row->setBorder(color::focusRing);
        top += 74;
    }
    shown = page;
    page->present();
}

} // namespace

void providePermissionWindows()
{
    installPermissionWindows({.prompt = prompt, .showSettings = showSettings});
}

} // namespace sollerin::ui
