/*
 * Keeps the user's answers to permission requests and asks when there is none. requestPermission
 * queues each caller; a stored answer, a ban or the reply to a prompt then empties the queue
 * through answerWaiting, which posts the result to the main thread. The queue and the windows have
 * no lock and belong to that thread.
 */
#include "platform/system/Permissions.h"

#include "platform/core/Defaults.h"
#include "platform/core/Lifetime.h"
#include "platform/core/SerialQueue.h"

#include <QFileInfo>

namespace sollerin {
namespace {

PermissionWindows installedWindows;
// Requests that arrive while a prompt is up share its answer.
std::map<Permission, std::vector<std::function<void(bool)>>> waiting;

Defaults& answers()
{
    return Defaults::suite("permissions");
}

void answerWaiting(Permission permission)
{
    // Reads the status again instead of taking the prompt's reply, so a ban that appeared
    // meanwhile wins. Anything but authorized counts as a refusal.
    const bool granted = permissionStatus(permission) == PermissionStatus::authorized;
    for (auto& done : std::exchange(waiting[permission], {}))
        postToMain([done = std::move(done), granted] { notify(done, granted); });
}

} // namespace

PermissionStatus permissionStatus(Permission permission)
{
    const QString word = permissionWords.word(permission);
    // Checked first, so a ban overrides a stored answer without erasing it.
    if (QFileInfo::exists("/etc/sollerin/restricted/" + word))
        return PermissionStatus::restricted;
    const auto allowed = answers().boolean(word);
    if (!allowed)
        return PermissionStatus::notDetermined;
    return *allowed ? PermissionStatus::authorized : PermissionStatus::denied;
}

void storePermission(Permission permission, PermissionStatus status)
{
    const bool undecided = status == PermissionStatus::notDetermined;
    // An undecided status is not stored as false, which would read back as denied. Restricted is
    // stored as false, because only the file makes a ban.
    answers().set(permissionWords.word(permission), undecided ? Json() : Json(status == PermissionStatus::authorized));
}

void installPermissionWindows(PermissionWindows windows)
{
    installedWindows = std::move(windows);
}

void requestPermission(Permission permission, std::function<void(bool granted)> done)
{
    waiting[permission].push_back(std::move(done));
    // Without a prompt the caller is refused, but nothing is stored, so the permission stays
    // undecided.
    if (permissionStatus(permission) != PermissionStatus::notDetermined || !installedWindows.prompt)
        return answerWaiting(permission);
    // The request just added counts too, so more than one means that a prompt is already up.
    if (waiting[permission].size() > 1)
        return;
    installedWindows.prompt(permission, [permission](bool allowed) {
        storePermission(permission, allowed ? PermissionStatus::authorized : PermissionStatus::denied);
        answerWaiting(permission);
    });
}

void showPermissionSettings(Permission permission)
{
    notify(installedWindows.showSettings, permission);
}

} // namespace sollerin
