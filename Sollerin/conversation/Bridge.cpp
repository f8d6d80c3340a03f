/*
 * Launches the helper process for a voice session and carries messages both ways. start() lets
 * startRefusal() check the setup, then hands attach() the arguments for a live session with a new
 * private folder, or for a rehearsal without one. Events from the process reach receive(), and
 * send() carries actions back. The session ends if the process ends, a write fails or the opening
 * phase outlasts its time limit.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/common/Helper.h"
#include "Sollerin/common/LocalRuntime.h"
#include "Sollerin/conversation/SessionTerms.h"
#include "Sollerin/conversation/VoiceBridge.h"
#include "Sollerin/listening/PracticeSlide.h"
#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"

#include <QFile>

#include <sys/stat.h>

namespace sollerin {
namespace {

constexpr int personalTurnLimit = 30;
constexpr int testTurnLimit = 2;
constexpr int maxSdkTurnLimit = 10;
constexpr qsizetype maxLineBytes = 16'384;
constexpr qsizetype maxLineWithAudioBytes = 2'580'000;
constexpr auto startTime = 25s;

} // namespace

bool LiveVoice::available()
{
    return voiceBridgeInstalled();
}

void LiveVoice::start()
{
    // Keeps the object alive to the end of this call, even if end() leads its owner to let go of
    // it.
    const auto alive = shared_from_this();
    if (const auto refusal = startRefusal())
        return end(*refusal);
    if (rehearsal())
        return startRehearsal();

    // A folder that is there already could be anybody's.
    const QString folder = folders::caches() + "/sollerin-live-" + code;
    // mkdir tests and creates in one step, so nobody can put a folder there in between. Mode 0700
    // shuts out other accounts.
    if (::mkdir(QFile::encodeName(folder), 0700) != 0)
        return end("Couldn’t start a private voice session.");
    // The folder was made by this call and is still empty, so it is removed before giving up.
    if (executablePath().isEmpty()) {
        ::rmdir(QFile::encodeName(folder));
        return end("The app could not verify its local executable.");
    }

    QStringList arguments{launchSettings().runtimeFile("desktop/native-live.mjs"), folder};
    if (paired())
        arguments << personalArguments();
    if (sdkTest)
        arguments << "--sdk-test" << executablePath();
    // The usual limit of 2 needs no flag. A limit of 3 to 10 is passed on, and startRefusal() has
    // already turned away anything above that.
    if (sdkTest && turnLimit > testTurnLimit)
        arguments << "--turn-limit" << QString::number(turnLimit);
    attach(arguments, folder);
}

std::optional<QString> LiveVoice::startRefusal() const
{
    const bool sdkTestSound = !presentation && turnLimit >= testTurnLimit && turnLimit <= maxSdkTurnLimit;
    // A paired chat needs exactly 30 turns and no SDK test. An SDK test may have 2 to 10 turns but
    // no presentation, and needs the chat installed. Anything else must have exactly 2.
    const bool limitsSound = paired()  ? turnLimit == personalTurnLimit && !sdkTest
                             : sdkTest ? sdkTestSound && sdkChatInstalled()
                                       : turnLimit == testTurnLimit;
    // Requiring the opening phase and no bridge keeps a session from being started twice.
    if (practice == PracticeInput::excerpt || phase_ != Phase::opening || bridge_ || !validCode(code) || !available() ||
        !limitsSound)
        return "The local voice bridge is unavailable.";
    // The condition picks one of two tests: a paired chat can't combine a presentation with a
    // virtual route, and a rehearsal must be an SDK test of 2 turns.
    if (paired() ? presentation && virtualRoute : rehearsal() && (turnLimit != testTurnLimit || !sdkTest))
        return "Invalid rehearsal.";
    if (practice && !canSpeak())
        return "The matching voice is missing from this Mac.";
    return std::nullopt;
}

void LiveVoice::startRehearsal()
{
    // The word must come from the practice slide's own list, so an unknown one never becomes an
    // argument.
    if (!challenge_ || !PracticeSlide::words.contains(*challenge_) || executablePath().isEmpty())
        return end("Choose a new practice word.");
    attach({launchSettings().runtimeFile("desktop/room-dialogue.mjs"), executablePath(), *challenge_,
            practice == PracticeInput::sample ? "sample" : "mic", localHostWords.word(host)},
           {});
}

// What the bridge is told here holds for the whole session, whatever the owner sets afterwards.
QStringList LiveVoice::personalArguments()
{
    ongoingLocal_ = allowsOngoing();
    naturalLocal_ = ongoingLocal_ && naturalRequested && !reviewEveryQuestion;

    QStringList arguments{"--personal", chatClientWords.word(client), localHostWords.word(host)};
    if (remoteOutput())
        arguments << "--virtual-mic";
    if (directZoom()) {
        // Copies of what was agreed to at the start. mayListen() checks the route against them
        // before each capture and ends the session if the virtual pair has changed.
        consentedAddressing_ = addressing;
        consentedSignalRoute_ = virtualRoute;
        arguments << addressing.workerFlags(true) << "--solo-operator-signals";
    }
    if (recognizesEarly())
        arguments << "--local-overlap";
    if (ongoingLocal_)
        arguments << "--ongoing-local";
    if (naturalLocal_)
        arguments << "--natural-local";
    return arguments;
}

void LiveVoice::attach(const QStringList& arguments, const QString& folder)
{
    Command command = helper(*launchSettings().nodePath, arguments);
    command.directory = launchSettings().root;
    // Set for paired chats alone, so tests and rehearsals run without it.
    if (paired())
        command.environment["SOLLERIN_ASSISTANT_WAIT"] = "1";

    bridge_ = VoiceBridge::launch({
        .command = std::move(command),
        .folder = folder,
        .maxLineBytes = sdkTest ? maxLineWithAudioBytes : maxLineBytes,
        .onEvent = weakly([this](const Json& event) { receive(event); }),
        .onEnded = weakly([this] { end("The local voice connection ended."); }),
        .onWriteFailed = weakly([this] { end("Voice connection closed."); }),
    });
    if (!bridge_)
        return end("Couldn’t launch the voice bridge.");
    // Once the session has left the opening phase, this timer finds nothing to do.
    after(startTime, [this] {
        if (phase_ == Phase::opening)
            end("The local voice bridge didn’t start.");
    });
}

void LiveVoice::send(const char* action, Json members)
{
    // Written last, so it replaces a member of the same name. Without a bridge the message is
    // dropped silently, and callers get no sign of it.
    members["action"] = action;
    if (bridge_)
        bridge_->send(members);
}

bool LiveVoice::bridgeRunning() const
{
    return bridge_ && bridge_->isRunning();
}

void LiveVoice::previewForTest()
{
    // Feeds made-up events into receive(), so it does nothing unless the app runs offscreen.
    if (!launchSettings().offscreen)
        return;
    const auto alive = shared_from_this();
    receive({{"event", "ready"}});
    // A paired session's chat ID carries the client's word and a colon in front, and other
    // sessions get the bare ID.
    receive({{"event", "paired"},
             {"chatId", (paired() ? chatClientWords.word(client) + ':' : QString()) + "fixture-123456"}});
}

} // namespace sollerin
