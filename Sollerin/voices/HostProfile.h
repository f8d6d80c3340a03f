#pragma once

#include "Sollerin/voices/VoiceEngine.h"
#include "platform/core/Json.h"

#include <QStringList>

namespace sollerin {

// The identity that the host presents, and the avatar and voice that go with it. Constructing one checks nothing.
struct HostProfile {
    QString id;
    QString displayName;
    // What people call the host in speech.
    QString wakeName;
    QString avatar;
    QString style;
    QString voice;

    static inline const QStringList avatars = {"divu", "zudiva"};
    static inline const QStringList styles = {"2d", "3d"};
    static inline const QStringList voices = {"heart", "michael", "serena", "ryan", "system"};
    static std::vector<HostProfile> builtins();

    static bool validID(const QString& id);
    // A valid profile from exactly the six fields.
    static std::optional<HostProfile> parse(const Json& fields);
    // The same from a stored object, which may have further members.
    static std::optional<HostProfile> decode(const Json& object);

    bool isValid() const;
    Json fields() const;
    LocalHost avatarHost() const { return avatar == "zudiva" ? LocalHost::zudiva : LocalHost::divu; }
    LocalHost host() const { return avatarHost(); }
    LocalHost voiceHost() const;
    // Never automatic.
    VoiceEngine engine() const;

    // Canonically equivalent names are equal.
    bool operator==(const HostProfile& other) const;
};

// The profile's fields, or null.
Json fieldsOf(const std::optional<HostProfile>& profile);

} // namespace sollerin
