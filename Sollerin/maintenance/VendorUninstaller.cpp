/*
 * Describes the uninstaller package for one of two known drivers and decides whether a downloaded
 * copy may be used. `of` builds the description from the build settings. `storeVerified` then
 * checks the bytes against the pinned digest, writes them to disk, checks the file again and lets
 * the signature tool judge it, so a path comes back only when every step has passed.
 */
#include "Sollerin/maintenance/VendorUninstaller.h"

#include "platform/core/ChildProcess.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Uuid.h"
#include "platform/security/Digest.h"

namespace sollerin {

std::optional<VendorUninstaller> VendorUninstaller::of(const QString& component, const Json& info)
{
    if (component != "blackhole2" && component != "blackhole16")
        return std::nullopt;
    const QString channels = component == "blackhole2" ? "2" : "16";
    // A missing setting becomes an empty text here; only an unknown component makes `of` return
    // none.
    const auto setting = [&](const QString& key) { return textAt(info, key.toStdString()).value_or(QString()); };
    return VendorUninstaller{component == "blackhole2" ? "BlackHole 2ch" : "BlackHole 16ch",
                             "https://" + setting("SLVendorHost") + "/downloads/BlackHole" + channels +
                                 "ch-Uninstaller.pkg",
                             setting("SLVendorDigest" + channels), setting("SLVendorTeam")};
}

bool VendorUninstaller::pinned(QByteArrayView package) const
{
    // The size is compared first, so an oversized package is never hashed. The digest is compared
    // as text, letter case included.
    return package.size() <= maxBytes && sha256Hex(package) == digest;
}

bool VendorUninstaller::isPinnedFile(const QString& file) const
{
    const auto package = readPrivateFile(file, maxBytes);
    return package && pinned(*package);
}

std::optional<QString> VendorUninstaller::storeVerified(const QByteArray& package) const
{
    const QString folder = folders::temporary() + '/' + newUuidText();
    const QString file = folder + '/' + address.section('/', -1);
    // The order matters: nothing is written before the bytes match, and the file is read back so
    // that the tool is given what was pinned.
    if (!pinned(package) || !makePrivateFolder(folder) || !writePrivateFile(file, package) || !isPinnedFile(file))
        return std::nullopt;

    // The fixed locale keeps the tool's output in the wording that is searched for below.
    const auto check = runBounded(
        {signatureTool, {"--check-signature", file}, {{"LC_ALL", "C"}, {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}}},
        {signatureToolLimit});
    // A zero exit status does not say who signed, so the output must also name the publisher with
    // the configured team and report the notarization.
    const bool trusted =
        check && check->status == 0 &&
        check->output.contains("Developer ID Installer: Existential Audio Inc. (" + team.toUtf8() + ')') &&
        check->output.contains("Notarization: trusted by the Apple notary service");
    return trusted ? std::optional(file) : std::nullopt;
}

} // namespace sollerin
