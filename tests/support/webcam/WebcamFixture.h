#pragma once

#include "platform/core/ChildProcess.h"

// For programs that run on the test desktop and have adopted the build's bundle.
namespace sollerin {

// Installs at `app` a sealed bundle with the build's Info.plist and webcam extension, and these programs, each copied
// from its source under its name. Needs no desktop.
void installWebcamBundle(const QString& app, const std::map<QString, QString>& programs);
// Installs and seals a bundle whose application is the camera host, once, and starts that with pipes.
ChildProcess startCameraHost();
// Whether PipeWire lists a node of that name.
bool hasVideoNode(const QString& name);
// GStreamer, taking BGRA frames from the node and writing them to its output pipe. With `lastPixelOnly`, four bytes
// stand for each frame.
struct ConsumerOptions {
    bool lastPixelOnly = false;
};
ChildProcess startVideoConsumer(const QString& node, ConsumerOptions options = {});

} // namespace sollerin
