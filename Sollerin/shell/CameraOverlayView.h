#pragma once

#include "Sollerin/video/Overlays.h"
#include "platform/ui/View.h"

namespace sollerin {

class AvatarFeed;

// Shows on screen what the outgoing webcam frame carries over the avatar. Clicks pass through it. Main thread.
class CameraOverlayView : public ui::View {
public:
    CameraOverlayView();

    // Redraws only when something has changed.
    void update(const QString& name, const AvatarFeed& feed);

protected:
    void draw(QPainter& painter) override;

private:
    QString describe(const AvatarFeed& feed) const;

    QString name_;
    std::optional<std::uint64_t> generation_;
    Overlays overlays_;
    // The avatar beneath moves all the time, and has this view painted again with each frame.
    QImage drawn_;
};

} // namespace sollerin
