/*
 * Runs the process behind one voice session and turns its output lines into callbacks. The launch
 * forces both standard streams into pipes, the reader passes on each line that parses as a JSON
 * object, and the writer carries actions the other way. Destruction hands the process to a
 * background task, so the main thread never waits for it to exit.
 */
#include "Sollerin/conversation/VoiceBridge.h"

#include "platform/core/SerialQueue.h"

#include <QDir>

#include <filesystem>

namespace sollerin {
namespace {

// Used for up to three waits in a row, so a process that ignores everything costs 4.5 s of
// background time.
constexpr auto leavingTime = 1500ms;

// A bridge that was killed leaves its socket behind. Anything else is not ours to delete, and keeps the folder.
void removeFolder(const QString& folder)
{
    // QDir takes an empty path for the working directory, whose sockets would then be deleted.
    if (folder.isEmpty())
        return;
    std::error_code ignored;
    // The System filter is what makes Qt list sockets at all.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::System)) {
        if (std::filesystem::is_socket(entry.filesystemFilePath(), ignored))
            QFile::remove(entry.filePath());
    }
    QDir().rmdir(folder);
}

} // namespace

std::unique_ptr<VoiceBridge> VoiceBridge::launch(Options options)
{
    options.command.input = Command::Stream::pipe;
    options.command.output = Command::Stream::pipe;
    auto child = ChildProcess::launch(options.command);
    if (!child) {
        // No bridge exists yet whose destructor could remove the folder.
        removeFolder(options.folder);
        return nullptr;
    }
    return std::make_unique<VoiceBridge>(std::move(*child), std::move(options));
}

// The pipes are taken out of child_ and the callbacks out of options_, so both must stay declared
// before writer_ and reader_.
VoiceBridge::VoiceBridge(ChildProcess child, Options options)
    : child_(std::move(child))
    , options_(std::move(options))
    , writer_(std::move(child_.input), options_.onWriteFailed)
    , reader_(
          std::move(child_.output), options_.maxLineBytes, [this](const QByteArray& line) { takeLine(line); },
          [this](LineReader::End) { notify(options_.onEnded); })
{
}

VoiceBridge::~VoiceBridge()
{
    // The task owns the process and a copy of the folder path, because the members are gone while
    // it waits. The input closes only after this body, when writer_ is destroyed.
    runInBackground([child = std::move(child_), folder = options_.folder] {
        if (!child.wait(leavingTime)) {
            child.terminate();
            child.wait(leavingTime);
        }
        child.kill();
        child.wait(leavingTime);
        removeFolder(folder);
    });
}

void VoiceBridge::takeLine(const QByteArray& line)
{
    // A malformed line is reported like the end of output, but reading is not stopped here.
    if (const auto event = parseJsonObject(line))
        notify(options_.onEvent, *event);
    else
        notify(options_.onEnded);
}

} // namespace sollerin
