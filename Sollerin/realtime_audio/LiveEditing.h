#pragma once

class QMenuBar;

namespace sollerin::LiveEditing {

// Appends the Edit menu, whose items act on the text that has the keyboard.
void install(QMenuBar* mainMenu);

} // namespace sollerin::LiveEditing
