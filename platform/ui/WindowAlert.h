#pragma once

#include <chrono>

class QWidget;

// How a window asks for the user while another application is in front: the window manager marks its entry in the
// task bar. A window stays marked while any of its requests stands, so each one can be withdrawn alone. Main thread.
namespace sollerin::windowAlert {

// Marks the widget's window until it is activated, `lasting` has passed or the request is cancelled. Answers a token
// above 0, or 0 when the window is neither on the screen nor minimised (hidden, or never shown) or the display has no
// window manager's marks.
int request(const QWidget* widget, std::chrono::milliseconds lasting);
// Withdraws this token's request; a token that has ended, or was never given, changes nothing.
void cancel(int token);

} // namespace sollerin::windowAlert
