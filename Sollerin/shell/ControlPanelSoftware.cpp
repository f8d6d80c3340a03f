/*
 * Draws the updates and uninstall pages from the update status and the list of installed
 * components. The status is the snapshot that render stores before it calls drawUpdates, and the
 * check boxes go back to it when they are pressed. Buttons report a word and check boxes send a
 * request; the snapshot itself is replaced only by the next render.
 */
#include "Sollerin/shell/ControlPanel.h"

#include "Sollerin/common/EditionInfo.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/Kit.h"

#include <QDateTime>
#include <QLocale>

namespace sollerin {
namespace {

using ui::Weight;

QString headlineFor(const QString& phase, const Json& status)
{
    static const QMap<QString, QString> headlines{
        {"idle", "Ready to check"},        {"current", "Up to date"},           {"checking", "Checking…"},
        {"available", "Update available"}, {"ready", "Ready to install"},       {"waiting", "Waiting for idle"},
        {"installing", "Installing…"},     {"disabled", "Updates unavailable"}, {"failed", "Check failed"},
    };
    // Kept out of the table because its text holds a number. Progress that is missing shows as 0%.
    if (phase == "downloading")
        return QString("Downloading · %1%").arg(integerAt(status, "progress").value_or(0));
    return headlines.value(phase, "Check updates");
}

QString lastCheckText(std::int64_t secondsSince1970)
{
    // Also covers a status without a last check, for which detailFor passes 0.
    if (secondsSince1970 < 1)
        return "No check yet";
    const QLocale locale;
    const auto moment = QDateTime::fromSecsSinceEpoch(secondsSince1970);
    // Shortens the locale's long format by dropping the weekday and abbreviating the month: "dddd,
    // MMMM d, yyyy" becomes "MMM d, yyyy".
    const auto mediumDate = locale.dateFormat().remove(QRegularExpression("dddd,? ?")).replace("MMMM", "MMM");
    return locale.toString(moment.date(), mediumDate) + ", " + locale.toString(moment.time(), QLocale::ShortFormat);
}

QString detailFor(const Json& status)
{
    static const QMap<QString, QString> reasons{
        {"network", "Offline. Your installed copy is unchanged."},
        {"unverified", "Verification failed. Your installed copy is unchanged."},
        {"private_build", "Private build · Public updates unavailable"},
        {"no_key", ""},
        {"active_session", "Waiting for calls, devices and chats to finish."},
        {"incompatible", "This release needs a different Mac configuration."},
        {"unsupported", "This Mac cannot install this update."},
    };
    // A listed reason takes the place of the build numbers, and "no_key" leaves the line blank on
    // purpose of its empty entry. A missing or unlisted reason falls through to the builds.
    if (const auto reason = textAt(status, "reason").value_or("none"); reasons.contains(reason))
        return reasons[reason];

    // Without a current build in the status the running edition's own is used, and a missing
    // latest build counts as 0. With 41 installed and 45 latest the line reads "Build 45 ·
    // Installed 41"; with 45 for both it gives build 45 and the last check.
    const auto current = integerAt(status, "currentBuild").value_or(EditionInfo::current().build);
    const auto latest = integerAt(status, "latestBuild").value_or(0);
    if (current < latest)
        return QString("Build %1 · Installed %2").arg(latest).arg(current);
    return QString("Build %1   ·   %2").arg(current).arg(lastCheckText(integerAt(status, "lastCheck").value_or(0)));
}

struct Option {
    const char* title;
    // Names the field in the status, the key in the request and the check box's object name.
    const char* key;
    // The option that must be on for this one to be offered.
    const char* needs;
    const char* help;
};

constexpr Option updateOptions[] = {
    {"Check automatically", "autoCheck", nullptr, "Once a day while the app is running."},
    {"Check every time the app opens", "checkOnLaunch", "autoCheck",
     "Also check at launch if today’s check already ran."},
    {"Download automatically", "autoDownload", nullptr, "Get the latest compatible release in the background."},
    {"Install automatically when idle", "autoInstall", "autoDownload",
     "After calls end. Final verification may download again."},
};

// The first text is compared with the entries of content.drivers and is also the word that a press
// reports, so it must match on both sides.
constexpr std::pair<const char*, const char*> optionalComponents[] = {
    {"blackhole2", "BlackHole 2ch"},
    {"blackhole16", "BlackHole 16ch"},
    {"driver", "Sollerin audio driver"},
    {"runtime", "Local voice files"},
};

} // namespace

void ControlPanel::drawUpdates(const Content& content)
{
    // A status without a phase counts as disabled, which turns off both the check and the
    // download.
    const auto phase = textAt(snapshot_, "phase").value_or("disabled");
    box(105, 135, mist);
    label(headlineFor(phase, snapshot_), ui::font(18, Weight::semibold), ink, {39, 119, 380, 28});
    label(detailFor(snapshot_), ui::font(13), secondary, {39, 147, 388, 36});

    const bool canCheck = !isOneOf(phase, "installing", "checking", "disabled", "downloading");
    auto* check = button("Check now", "check", {38, 190, 118, 34}, canCheck);
    if (canCheck) {
        check->setTint(ui::color::white);
        check->setFace(teal, 9);
    }
    const QRectF nextStep(164, 190, 104, 34);
    // One place serves two buttons. Install shows once the update is ready or waiting and is off
    // while busy; in the other phases Download stands there, enabled only when an update is
    // available.
    auto* step = isOneOf(phase, "ready", "waiting") ? button("Install", "install", nextStep, !content.busy)
                                                    : button("Download", "download", nextStep, phase == "available");
    auto* notes = button("What’s new", "notes", {276, 190, 150, 34});
    // The usual faces are as good as invisible on this card.
    for (auto* onCard : {check, step, notes}) {
        // An enabled check button keeps its teal face; when disabled it turns white like the other
        // two.
        if (onCard != check || !canCheck)
            onCard->setFace(ui::color::white, 9);
    }

    drawUpdateOptions();
    button("Terms", "terms", {23, 640, 94, 34});
    button("Privacy", "privacyLink", {123, 640, 96, 34});
    button("Uninstall…", "uninstall", {330, 640, 115, 34});
}

void ControlPanel::drawUpdateOptions()
{
    label("Update preferences", ui::font(16, Weight::semibold), ink, {28, 259, 380, 23});
    double top = 293;
    for (const auto& option : updateOptions) {
        auto* choice = area_->add(new ui::CheckBox(option.title), {28, top, 404, 23});
        // The key points into the constant table, so it stays valid after the loop. The check box
        // is captured because its state is read only when it is pressed.
        choice->action = [this, choice, key = option.key] { changeOption(key, choice->isChecked()); };
        choice->setObjectName(option.key);
        choice->setFont(ui::font(14, Weight::medium));
        // Comparing with true makes a field that is missing from the status count as off, here and
        // for the needed option below.
        choice->setChecked(boolAt(snapshot_, option.key) == true);
        choice->setEnabled(!option.needs || boolAt(snapshot_, option.needs) == true);
        choice->setToolTip(option.help);
        choice->setAccessibleDescription(option.help);
        label(option.help, ui::font(12), secondary, {52, top + 24, 390, 21});
        top += 51;
    }
}

void ControlPanel::changeOption(const QString& key, bool on)
{
    // The request names the revision of the status on which the choice was made. Without one
    // nothing is sent.
    const auto revision = integerAt(snapshot_, "revision");
    if (!revision)
        return;
    Json request{{"action", "configure"}, {"revision", *revision}, {key.toStdString(), on}};
    // Installing needs downloading, so both go off in one request: at revision 7 it holds
    // "autoDownload" false and "autoInstall" false.
    if (key == "autoDownload" && !on)
        request["autoInstall"] = false;
    notify(changed, request);
}

void ControlPanel::drawUninstall(const Content& content)
{
    box(107, 128, ui::color::white);
    label("Remove Sollerin", ui::font(17, Weight::semibold), ink, {39, 121, 372, 26});
    label("Move this app to the Trash. Keep your choices and local voice files unless you select them separately.",
          ui::font(14), secondary, {39, 151, 391, 63});
    label("Optional components", ui::font(17, Weight::semibold), ink, {27, 256, 389, 28});
    label(
        "Virtual audio drivers can be shared by other apps. Close all calls and audio tools before removal. macOS may ask for administrator approval.",
        ui::font(14), secondary, {27, 290, 397, 85});

    double top = 382;
    for (const auto& [id, name] : optionalComponents) {
        const bool present = content.drivers.contains(id);
        label(name, ui::font(14, Weight::medium), ink, {29, top + 7, 230, 25});
        // The button's title is the same for each component, so the description names the one it
        // belongs to.
        button(present ? "Review removal…" : "Not installed", id, {263, top, 174, 34}, present && !content.busy)
            ->setAccessibleDescription(name);
        top += 49;
    }

    // Goes through perform, like the updates row of the home page, and not through choose as the
    // rail entry does.
    button("Back", "updates", {24, 622, 99, 34});
    auto* trash = button("Move app to Trash…", "trashApp", {214, 622, 223, 34}, !content.busy);
    trash->setTint({163, 43, 64});
    // This replaces the face that button chose, so the disabled look has to be picked again here.
    trash->setFace(content.busy ? disabledFace : QColor(251, 234, 239), 9);
}

} // namespace sollerin
