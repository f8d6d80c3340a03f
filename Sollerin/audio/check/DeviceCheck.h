#pragma once

namespace sollerin::DeviceCheck {

// Exercises audio ownership, playback and capture on a bus in memory, then the overlays of the webcam frame. It
// publishes no device and writes nothing. Main thread; the overlays need a QGuiApplication.
bool run();

} // namespace sollerin::DeviceCheck
