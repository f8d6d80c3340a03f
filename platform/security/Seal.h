#pragma once

#include "platform/security/Process.h"

#include <expected>

namespace sollerin {

class SigningKey;

// Who our own code is. A bundle's seal ("Contents/Seal") lists its identifier and the digest of every file under an
// Ed25519 signature. The team is derived from the public key, so it outlives rebuilds and updates.
//
// A bundle inside a bundle has a seal of its own and stays valid when it is copied out. A program in "Contents/MacOS"
// or "Contents/Library/Audio" has the bundle's identifier if it is the bundle's executable, else the one that the
// Info.plist dictionary "SLProgramIdentifiers" gives for its name, else the bundle's identifier, a dot and its name.
//
// Every check may run on any thread, and is cheap once the digests are cached.
struct CodeIdentity {
    QString identifier;
    QString team;

    bool operator==(const CodeIdentity&) const = default;
};

// Ten upper-case letters or digits.
bool isTeamIdentifier(QStringView text);
QString teamOfPublicKey(QByteArrayView publicKey);

// The identity of the bundle folder, or of the program inside a bundle, at `path`. A bundle has one only while no file
// in it was changed, added or removed; a program while it and its bundle's Info.plist are unchanged.
std::optional<CodeIdentity> sealedIdentity(const QString& path);
// The identity of the program that a process really runs.
std::optional<CodeIdentity> sealedIdentity(const ProcessReading& process);
std::optional<CodeIdentity> ownSealedIdentity();

// Seals a bundle and the bundles inside it, after writing the key's team into their Info.plist files: "SLSigningTeam"
// for a system extension, "SLDeviceTeamIdentifier" for any other. The error is a sentence for the builder.
std::expected<CodeIdentity, QString> sealBundle(const QString& bundle, const SigningKey& key);

} // namespace sollerin
