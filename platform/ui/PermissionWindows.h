#pragma once

namespace sollerin::ui {

// Gives the stored permissions their prompt and the page where an answer can be changed.
void providePermissionWindows();

} // namespace sollerin::ui
