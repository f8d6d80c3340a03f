/*
 * Runs a Node script as the voice service and exchanges JSON events with it, one to a line. The
 * script first announces its port; from then on the reader's callback adds incoming audio to heard
 * and queues every other event in received. Tests collect those with Inbox::take, which turns the
 * main loop while it waits, and reply through send or speak, which write to the script's input.
 */
#include "tests/support/provider/LoopbackProvider.h"

#include "Sollerin/common/LaunchSettings.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/Resampler.h"
#include "platform/core/Text.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

std::optional<QString> typeOf(const Json& message)
{
    return textAt(message, "type");
}

} // namespace

bool Inbox::has(const QString& type) const
{
    return std::ranges::find(messages, type, typeOf) != messages.end();
}

Json Inbox::take(const QString& type)
{
    // Gives up after waitUntil's default of 60 seconds. Messages of other types stay queued in
    // their order, so a test may take them later.
    if (!waitUntil([&] { return has(type); }))
        return nullptr;
    const auto found = std::ranges::find(messages, type, typeOf);
    // Copied out first, because erasing destroys the element that the iterator points to.
    const Json message = *found;
    messages.erase(found);
    return message;
}

LoopbackProvider::LoopbackProvider()
    : process_(ChildProcess::launch({.executable = launchSettings().nodePath.value(),
                                     .arguments = {buildPath("tools/provider.mjs"), key},
                                     .input = Command::Stream::pipe,
                                     .output = Command::Stream::pipe,
                                     .errors = Command::Stream::inherited})
                   .value())
    , reader_(
          std::move(process_.output), 1 << 20,
          [this](const QByteArray& line) {
              // Until the port is known, an event is read for its port alone and reaches neither
              // heard nor received.
              const Json event = parseJson(line).value();
              if (!port_)
                  port_ = integerAt(event, "port");
              else if (typeOf(event) == "input.audio")
                  heard += decodeBase64(textAt(event, "audio").value()).value();
              else
                  received.messages.push_back(event);
          },
          [](LineReader::End) {})
{
    // configure dereferences port_, so the constructor holds back until the announcement has been
    // read.
    EXPECT_TRUE(waitUntil([&] { return port_.has_value(); }));
}

void LoopbackProvider::configure(const QString& folder) const
{
    writeTestFile(folder + "/provider.json", toLine(Json{{"address", "ws://127.0.0.1:" + QString::number(*port_)}}));
}

void LoopbackProvider::installApp() const
{
    InstalledApp::install();
    // The address is written before the sealing tool runs, so that the tool is given the bundle
    // with its final contents.
    configure(InstalledApp::bundlePath() + "/Contents/Resources/LocalRuntime/pairing");
    const Command seal{.executable = buildPath("tools/sollerin-seal"),
                       .arguments = {InstalledApp::bundlePath()},
                       .environment = {{"HOME", QDir::homePath()}}};
    EXPECT_EQ(runBounded(Command(seal).grantDesktop(), {.timeout = 120s}).value().status, 0);
}

void LoopbackProvider::speak(const std::vector<std::int16_t>& speech, const QString& transcript)
{
    // Half as many samples again: 1,600 samples, a tenth of a second at 16 kHz, become about 2,400
    // at 24 kHz.
    const auto pcm = pcmFromFloats(resample(floatsFromPcm(speech), 16'000, 24'000).value());
    send({{"type", "output.transcript"}, {"text", transcript}});
    // The sound goes out as one event, however long it is, and the event after it ends the reply.
    // A test that needs a reply in pieces, or one left open, has to use send itself.
    send({{"type", "output.audio"}, {"audio", encodeBase64(sampleBytes(pcm))}});
    send({{"type", "output.done"}});
}

void LoopbackProvider::send(const Json& event)
{
    writeAll(process_.input.get(), toLine(event));
}

} // namespace sollerin
