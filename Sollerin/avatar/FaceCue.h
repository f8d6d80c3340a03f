#pragma once

#include "Sollerin/avatar/FacePose.h"
#include "platform/core/Json.h"

#include <QSet>
#include <QString>

#include <optional>

namespace sollerin {

// One short, named movement of the face, head or upper body, as asked for by the assistant or the controller.
struct FaceCue {
    enum class Easing { linear, smooth, soft };
    enum class Variant { single, twice, slow };
    enum class Side { left, right, both };

    struct Circumstances {
        bool speaking = false;
        bool hands = false;
        // The pose held when the cue started, which "return_to_camera" lets go of.
        FacePose releasing;
        bool fast = false;
    };

    static const QSet<QString> attention;
    static const QSet<QString> ids;
    static const QSet<QString> mouths;
    static const QSet<QString> speakingOnly;
    static const QSet<QString> arms;
    static const QSet<QString> needsSlide;
    static const std::vector<std::string> returnChannels;
    static const std::vector<std::string> mouthChannels;

    static std::optional<FaceCue> from(const Json& request);
    // A finite number within the closed range.
    static std::optional<double> numeric(const Json& value, double lowest, double highest);

    // The channels that the cue drives `t` seconds after its start.
    FacePose sample(double t, const Circumstances& circumstances) const;

    QString id;
    double intensity = 0;
    double seconds = 0;
    Easing easing = Easing::smooth;
    Variant variant = Variant::single;
    Side side = Side::both;
    double degrees = 0;
    double x = 0;
    double y = 0;
};

} // namespace sollerin
