/*
 * Streams a download either into memory or into a uniquely named partial file and turns its end
 * into one completion call. For the feed, the collected bytes are the answer. For a package,
 * `store` writes and counts the blocks, then `keep` closes the file, verifies it in the background
 * and renames it to its final name. Both ways end in `finish`.
 */
#include "Sollerin/maintenance/UpdateFetch.h"

#include "Sollerin/maintenance/MacReleaseStorage.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Uuid.h"

#include <QFile>
#include <fcntl.h>

namespace sollerin {
namespace {

constexpr auto feedTimeLimit = 60s;
constexpr auto packageTimeLimit = 1800s;

} // namespace

UpdateFetch::UpdateFetch(const ReleaseChannel& channel, Completion done)
    : done_(std::move(done))
{
    const auto collect = [this](const QByteArray& block) { return !feed_.append(block).isEmpty(); };
    download_.emplace(
        Download::Request{channel.feed, MacRelease::maxFeedSize, feedTimeLimit, collect},
        [this](Download::Result result) { finish(result ? Result(feed_) : std::unexpected(result.error())); });
}

UpdateFetch::UpdateFetch(const ReleaseChannel& channel, const MacRelease& item, std::function<void(int)> progress,
                         Completion done)
    : done_(std::move(done))
    , progress_(std::move(progress))
{
    const auto write = [this, bytes = item.bytes](const QByteArray& block) { return store(block, bytes); };
    download_.emplace(Download::Request{item.url(channel), item.bytes, packageTimeLimit, write},
                      [this, item, key = channel.key](Download::Result result) {
                          if (result)
                              keep(item, key);
                          else
                              finish(std::unexpected(result.error()));
                      });
}

UpdateFetch::~UpdateFetch()
{
    // After a successful rename nothing is left under this path, so the removal only hits a
    // partial or unverified file.
    if (!file_.isEmpty())
        QFile::remove(file_);
}

bool UpdateFetch::store(const QByteArray& block, qint64 expectedBytes)
{
    if (const auto folder = sink_ ? std::nullopt : MacReleaseStorage::directory()) {
        // The path is recorded before the file is opened, so the destructor knows it from the
        // start. O_EXCL refuses a name that already exists, and 0600 keeps the file to this user.
        file_ = *folder + '/' + newUuidText() + ".part";
        sink_ = FileDescriptor(open(QFile::encodeName(file_), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    }
    if (!sink_ || !writeAll(sink_.get(), block))
        return false;

    total_ += block.size();
    // With 1,000 bytes expected, 4 give 0 and post nothing, 15 give 1, and all 1,000 are held at
    // 99, since verification is still to come.
    if (const int percent = static_cast<int>(std::min<qint64>(total_ * 100 / expectedBytes, 99));
        percent > lastPercent_) {
        lastPercent_ = percent;
        postToMain(lifetime_.guard([this, percent] { notify(progress_, percent); }));
    }
    return true;
}

void UpdateFetch::keep(const MacRelease& item, const QByteArray& key)
{
    sink_.close();
    // The job holds copies because it may outlast this object. A missing target path or a failed
    // rename is also reported as `unverified`.
    runInBackground(
        [item, key, file = file_] {
            const auto package = MacReleaseStorage::package(item);
            return item.verify(file, key) && package &&
                   rename(QFile::encodeName(file), QFile::encodeName(*package)) == 0;
        },
        lifetime_.guard([this](bool kept) { finish(kept ? Result() : std::unexpected(UpdateReason::unverified)); }));
}

void UpdateFetch::finish(const Result& result)
{
    // `done_` is emptied before it is called, so a second call to `finish` would have nobody to
    // answer.
    download_.reset();
    lifetime_.revoke();
    notify(std::exchange(done_, nullptr), result);
}

} // namespace sollerin
