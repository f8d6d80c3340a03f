/*
 * Drives a meeting client in a child process, one command line and one answering byte at a time.
 * Joining enrols and launches the program, selects both devices and waits until the sound server
 * shows the process using them. After that, sound travels in WAV files in a temporary folder, and
 * the pipes carry only the commands that name them.
 */
#include "tests/support/meeting/MeetingPeer.h"

#include "platform/audio/AudioServer.h"
#include "platform/core/Bundle.h"
#include "platform/security/Enrolment.h"

#include <QFile>

namespace sollerin {
namespace {

constexpr auto patience = 30s;

// Waits until the process is in a call, or until the sound server no longer knows it.
bool awaitProcess(pid_t pid, bool inCall)
{
    for (const Deadline deadline(patience); !deadline.hasPassed(); std::this_thread::sleep_for(5ms)) {
        const auto graph = audioGraph();
        const auto process = std::ranges::find(graph->processes, pid, &AudioProcess::pid);
        // A process that is not listed satisfies only the wait for its end. A listed one must have
        // both an input and an output device, so a client with just its microphone open is still
        // waited for.
        if (process == graph->processes.end()
                ? !inCall
                : inCall && !process->inputDevices.empty() && !process->outputDevices.empty())
            return true;
    }
    return false;
}

} // namespace

MeetingPeer::MeetingPeer(ChildProcess process)
    : process_(std::move(process))
{
}

MeetingPeer::~MeetingPeer()
{
    process_.kill();
    // Keeps a client that was just killed from showing up in the next test's audio graph. The
    // result is ignored, so destruction goes on after 30 seconds in any case.
    awaitProcess(process_.pid(), false);
}

std::unique_ptr<MeetingPeer> MeetingPeer::join(const QString& microphone, const QString& speaker)
{
    const auto program = enrol(ProgramRole::zoom, Bundle::main().path() + "/../tools/meeting-audio");
    if (!program)
        return nullptr;
    Command command{.executable = program->path, .input = Command::Stream::pipe, .output = Command::Stream::pipe};
    auto process = ChildProcess::launch(command.grantDesktop());
    if (!process)
        return nullptr;

    // The constructor is private, which rules out make_unique. From here on, a failed step
    // destroys the peer and so kills the child.
    std::unique_ptr<MeetingPeer> peer(new MeetingPeer(std::move(*process)));
    const bool joined =
        peer->selectMicrophone(microphone) && peer->selectSpeaker(speaker) && awaitProcess(peer->process_.pid(), true);
    return joined ? std::move(peer) : nullptr;
}

bool MeetingPeer::ask(const QString& line)
{
    // Each answer is read before the next command is written, which keeps the two in step. An "N"
    // counts as failure, just like no answer within 30 seconds.
    return writeAll(process_.input.get(), line.toUtf8() + '\n') &&
           readExactly(process_.output.get(), 1, Deadline(patience)) == "Y";
}

bool MeetingPeer::say(const Wav& speech)
{
    QFile file(folder_.filePath("say.wav"));
    // The client opens the file by name, so the data must have left Qt's buffer before the command
    // goes out. It reads the whole file before it answers, so the next call may overwrite it.
    return file.open(QIODevice::WriteOnly) && file.write(speech.encode()) > 0 && file.flush() &&
           ask("say " + file.fileName());
}

const std::vector<float>& MeetingPeer::heard()
{
    QFile file(folder_.filePath("heard.wav"));
    // Saving empties the client's ring, so each file holds only what is new and is appended to the
    // earlier samples. If saving or decoding fails, the earlier samples are returned as they were.
    const bool saved = ask("save " + file.fileName()) && file.open(QIODevice::ReadOnly);
    if (const auto recording = saved ? Wav::decode(file.readAll()) : std::nullopt)
        std::ranges::copy(floatsFromPcm(recording->samples), std::back_inserter(heard_));
    return heard_;
}

} // namespace sollerin
