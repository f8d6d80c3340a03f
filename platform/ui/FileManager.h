#pragma once

#include <QString>

namespace sollerin {

// Shows `path` selected in the desktop's file manager. Where no file manager on the session bus can select an item,
// the folder that holds it is opened instead. Returns at once; main thread.
void revealInFileManager(const QString& path);

} // namespace sollerin
