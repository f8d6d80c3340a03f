#pragma once

namespace sollerin {

// Runs the main window until it closes, and answers the exit status. When the practice build is started again without
// options, the running room comes forward in place of a second one.
int runRoom();
// The same for the full build's launcher.
int runLauncher();

} // namespace sollerin
