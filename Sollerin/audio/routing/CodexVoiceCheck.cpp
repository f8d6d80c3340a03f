/*
 * Finds out how far the bundled voice helper can be used and stops at the first stage that fails.
 * inspect() has verify() compare the files with their digests, and only then does launch() start
 * the sandboxed program. exchange() talks to it in framed JSON over its two pipes, one request and
 * one reply at a time, and exact() judges the device lists that come back. The stage reached
 * becomes the state, which toJson() puts into words.
 */
#include "Sollerin/audio/routing/CodexVoiceCheck.h"

#include "Sollerin/common/Helper.h"
#include "platform/audio/ListingSocket.h"
#include "platform/core/Bundle.h"
#include "platform/security/Digest.h"
#include "platform/system/Sandbox.h"
#include "runtime/voice_host/Frames.h"
#include "runtime/voice_host/Release.h"

#include <QFile>
#include <QFileInfo>

namespace sollerin {
namespace {

using Device = CodexVoiceCheck::Device;
using Devices = std::vector<Device>;

// One limit for all five messages together, not for each. With the second for the exit it makes up
// the seven seconds that the header names.
constexpr auto exchangeLimit = 6s;
constexpr auto exitLimit = 1s;
constexpr std::size_t maxDevices = 64;
constexpr auto chatInput = "BlackHole 16ch";
constexpr auto chatOutput = "BlackHole 2ch";

// Only a regular file that the path names directly: no link and no "." or ".." on the way.
std::optional<QByteArray> checkedFile(const QString& root, const QString& relativePath)
{
    // A missing file has an empty canonical path and fails here too. The root must itself be
    // canonical, or nothing below it passes.
    QFile file(root + '/' + relativePath);
    const QFileInfo info(file);
    if (info.canonicalFilePath() != file.fileName() || !info.isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool verify(const CodexVoiceCheck::Release& release)
{
    // The expected digest fixes the bytes of the manifest, and the manifest fixes those of each
    // file. It is parsed only after its own digest has matched.
    const auto bytes = checkedFile(release.root, "manifest.json");
    const auto manifest = bytes && sha256Hex(*bytes) == release.manifestDigest ? parseJsonObject(*bytes) : std::nullopt;
    const Json* digests = manifest ? objectAt(*manifest, "sha256") : nullptr;
    if (!digests || textAt(*manifest, "buildCommit") != voice_host::buildCommit ||
        textAt(*manifest, "voiceTarget") != voice_host::voiceTarget)
        return false;

    const std::string_view prefix = CodexVoiceCheck::prefix;
    int count = 0;
    // Keys outside the prefix belong to other parts and are skipped. The rest are cut to paths
    // below the root: "codex-resources/voice/bin/codex-voice-host" becomes "bin/codex-voice-host".
    for (const auto& [key, digest] : digests->items()) {
        if (!key.starts_with(prefix))
            continue;
        const auto file = checkedFile(release.root, QString::fromStdString(key.substr(prefix.size())));
        if (!file || sha256Hex(*file) != asText(digest))
            return false;
        ++count;
    }
    // The count has to match exactly, so a manifest that names no file under the prefix does not
    // pass by having nothing to compare.
    return count == release.fileCount;
}

std::expected<ChildProcess, int> launch(const QString& root)
{
    // This object keeps owning the descriptor and the command only borrows its number, so it has
    // to live until the launch below has returned.
    const FileDescriptor soundServer = openListingSocket();
    Command command = helper(root + "/bin/codex-voice-host", {});
    command.directory = root;
    command.input = command.output = Command::Stream::pipe;
    command.attachment = soundServer.get();
    // A helper that uses GStreamer then loads no outside plug-in and keeps no registry.
    command.environment = {
        {"PATH", "/usr/bin:/bin"},          {"GST_PLUGIN_PATH", ""},
        {"GST_PLUGIN_PATH_1_0", ""},        {"GST_PLUGIN_SYSTEM_PATH", ""},
        {"GST_PLUGIN_SYSTEM_PATH_1_0", ""}, {"GST_REGISTRY", "/dev/null"},
        {"GST_REGISTRY_UPDATE", "no"},      {"GST_REGISTRY_FORK", "no"},
    };
    return ChildProcess::launch(sandboxed(command));
}

std::optional<Devices> decodeDevices(const Json& list)
{
    Devices devices;
    // One malformed entry voids the whole list. Skipping it could make a name look unique that is
    // not.
    for (const Json& entry : list) {
        const auto name = textAt(entry, "name");
        const auto channels = integerAt(entry, "channels");
        const auto isDefault = boolAt(entry, "isDefault");
        if (!name || !channels || !isDefault)
            return std::nullopt;
        devices.push_back({*name, *channels, *isDefault});
    }
    return devices;
}

// One request and its reply, which carries devices exactly when it is a device list.
std::optional<Devices> request(const ChildProcess& child, const Deadline& deadline, const Json& message,
                               const QString& expectedType)
{
    const auto reply = voice_host::writeFrame(child.input.get(), message, deadline)
                           ? voice_host::readFrame(child.output.get(), deadline)
                           : std::nullopt;
    if (!reply || textAt(*reply, "type") != expectedType)
        return std::nullopt;
    // A device list without its array is a failure, and so is any other reply that carries
    // devices. A null counts as absent, and success then gives an empty list, which differs from
    // no value.
    const Json* devices = memberAt(*reply, "devices");
    if (expectedType == "deviceList")
        return devices && devices->is_array() ? decodeDevices(*devices) : std::nullopt;
    return !devices || devices->is_null() ? std::optional(Devices()) : std::nullopt;
}

CodexVoiceCheck::State exchange(const ChildProcess& child)
{
    using enum CodexVoiceCheck::State;
    // The deadline is made together with the lambda, so it starts here and runs on through every
    // call.
    const auto ask = [&, deadline = Deadline(exchangeLimit)](const Json& message, const char* expectedType) {
        return request(child, deadline, message, expectedType);
    };
    if (!ask({{"type", "hello"}, {"protocol", 1}, {"buildCommit", voice_host::buildCommit}}, "ready") ||
        !ask({{"type", "initializeRuntime"}}, "runtimeReady"))
        return probeFailed;
    const auto inputs = ask({{"type", "listDevices"}, {"kind", "input"}}, "deviceList");
    // Outputs are asked for only when the inputs came, so testing the outputs below covers both
    // lists.
    const auto outputs = inputs ? ask({{"type", "listDevices"}, {"kind", "output"}}, "deviceList") : std::nullopt;
    // The helper must also close in order and exit with 0. Good lists from a helper that fails at
    // the end still count as a failed probe.
    if (!outputs || !ask({{"type", "close"}}, "closed") || child.wait(exitLimit) != 0)
        return probeFailed;
    return CodexVoiceCheck::exact(*inputs, chatInput, 16) && CodexVoiceCheck::exact(*outputs, chatOutput, 2)
               ? enumerated
               : selectionUnavailable;
}

} // namespace

QString CodexVoiceCheck::root()
{
    // The prefix ends in a slash that goes here, because checkedFile() adds its own. A doubled
    // slash would never equal a canonical path.
    return Bundle::main().resource(QString(prefix).chopped(1));
}

bool CodexVoiceCheck::installed()
{
    // Looked up once per process, so a folder that appears or goes later is not noticed.
    static const bool exists = QFileInfo::exists(root());
    return exists;
}

CodexVoiceCheck CodexVoiceCheck::inspect()
{
    if (!installed())
        return {State::notBundled};
    return inspect({root(), voice_host::manifestDigest, voice_host::fileCount});
}

CodexVoiceCheck CodexVoiceCheck::inspect(const Release& release)
{
    if (!verify(release))
        return {State::integrityFailed};
    // Whatever is left of the helper is killed and reaped when `child` goes.
    const auto child = launch(release.root);
    return {child ? exchange(*child) : State::launchFailed};
}

bool CodexVoiceCheck::exact(const Devices& devices, const QString& name, int channels)
{
    // With a count of exactly one, the search below cannot come back empty-handed.
    if (devices.size() > maxDevices || std::ranges::count(devices, name, &Device::name) != 1)
        return false;
    const Device& device = *std::ranges::find(devices, name, &Device::name);
    return device.channels == channels && !device.isDefault;
}

bool CodexVoiceCheck::selfTest()
{
    // Each refused case departs from the wanted device in one way: it is absent, doubled, has
    // other channels, is asked for by another name, is a default, or has a name that merely begins
    // the same.
    const Device wanted{chatInput, 16, false};
    return exact({wanted}, chatInput, 16) && !exact({}, chatInput, 16) && !exact({wanted, wanted}, chatInput, 16) &&
           !exact({wanted}, chatInput, 2) && !exact({wanted}, "Default", 16) &&
           !exact({{chatInput, 16, true}}, chatInput, 16) &&
           !exact({{"BlackHole 16ch copy", 16, false}}, chatInput, 16);
}

OrderedJson CodexVoiceCheck::toJson() const
{
    // Apart from the state, the values are the same in every report, even when both devices were
    // found.
    return {
        {"state", codexVoiceStateWords.word(state)},
        {"microphoneChannels", {1, 2}},
        {"liveSession", false},
        {"canAttachDesktopChat", false},
        {"commit", voice_host::buildCommit},
    };
}

} // namespace sollerin
