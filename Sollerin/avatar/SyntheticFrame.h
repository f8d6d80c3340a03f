#pragma once

#include "Sollerin/avatar/CameraFailure.h"
#include "Sollerin/avatar/Scene.h"

#include <QImage>

// A camera-sized picture of a scene, drawn on the processor. Any thread; its text needs a `QGuiApplication`.
namespace sollerin::SyntheticFrame {

inline constexpr int width = 1280;
inline constexpr int height = 720;
// Seconds between two frames of a preview.
inline constexpr double duration = 0.1;

// Opaque BGRA.
std::expected<QImage, CameraFailure> render(const Scene& scene, double seconds, bool eyesClosed = false);

} // namespace sollerin::SyntheticFrame
