#pragma once

#include "platform/core/Clock.h"

#include <QStringList>
#include <optional>

// What the application asks of the meeting bridge and of the runtime's scripts.
namespace sollerin {

// `sdkVersion`, "unavailable" or "absent". Blocks for at most the time-out.
QString probeSDK(Seconds timeout = 8s);
// The accepted result of the offline rehearsal, as the script wrote it. Blocks for up to two minutes.
std::optional<QByteArray> runRehearsal();

bool voiceBridgeInstalled();
bool sdkChatInstalled();
bool rehearsalInstalled();
bool companionPresent();

// The meeting number without blanks and hyphens, if it has 9 to 11 digits.
std::optional<QString> roomNumber(QString text);

// The launcher's meeting path: the embedded SDK, or the Chrome compatibility route.
enum class Route { native, chrome };

std::optional<Route> routeFromIndex(int index);
Route selectedRoute(const QStringList& arguments);

struct PreviewOptions {
    bool avatar = false;
};
// Node.js's arguments for the route's preview; the native route has none.
std::optional<QStringList> previewArguments(Route route, PreviewOptions options);

} // namespace sollerin
