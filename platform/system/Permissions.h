#pragma once

#include "platform/core/Words.h"

#include <functional>

// Linux asks nobody before a program listens or drives another's window, so we keep the user's answers ourselves.
namespace sollerin {

enum class Permission { microphone, camera, accessibility, screenCapture };

// `restricted` is an administrator's ban: a file named for the permission in /etc/sollerin/restricted.
enum class PermissionStatus { notDetermined, restricted, denied, authorized };

inline constexpr auto permissionWords = words<Permission>({
    {Permission::microphone, "microphone"},
    {Permission::camera, "camera"},
    {Permission::accessibility, "accessibility"},
    {Permission::screenCapture, "screenCapture"},
});

// Both may be called from any thread. The answers lie in the defaults suite "permissions", as Booleans.
PermissionStatus permissionStatus(Permission permission);
void storePermission(Permission permission, PermissionStatus status);

// The windows through which the user decides. The application installs them at start.
struct PermissionWindows {
    std::function<void(Permission, std::function<void(bool allowed)> answer)> prompt;
    std::function<void(Permission)> showSettings;
};
void installPermissionWindows(PermissionWindows windows);

// Main thread. Prompts only while nothing is decided, and always answers on a later turn of the run loop.
void requestPermission(Permission permission, std::function<void(bool granted)> done);
// Main thread. Opens the page where the user can change an answer.
void showPermissionSettings(Permission permission);

} // namespace sollerin
