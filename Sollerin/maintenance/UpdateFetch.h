#pragma once

#include "Sollerin/maintenance/Download.h"
#include "Sollerin/maintenance/MacRelease.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/Lifetime.h"

namespace sollerin {

// Fetches the feed into memory, or a release's package into the cache, where it gets its name only once it is
// verified. It answers once, later, on the main thread. Destroying it cancels the transfer and leaves no partial file.
class UpdateFetch {
public:
    // The feed's bytes; empty for a package.
    using Result = std::expected<QByteArray, UpdateReason>;
    using Completion = std::function<void(const Result&)>;

    UpdateFetch(const ReleaseChannel& channel, Completion done);
    // `progress` gets rising percentages from 1 to 99.
    UpdateFetch(const ReleaseChannel& channel, const MacRelease& item, std::function<void(int)> progress,
                Completion done);
    ~UpdateFetch();

private:
    bool store(const QByteArray& block, qint64 expectedBytes);
    void keep(const MacRelease& item, const QByteArray& key);
    void finish(const Result& result);

    Completion done_;
    std::function<void(int)> progress_;
    QByteArray feed_;
    QString file_;
    FileDescriptor sink_;
    qint64 total_ = 0;
    int lastPercent_ = 0;
    std::optional<Download> download_;
    Lifetime lifetime_;
};

} // namespace sollerin
