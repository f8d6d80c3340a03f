#pragma once

#include "Sollerin/maintenance/ReleaseChannel.h"
#include "platform/core/Timer.h"

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace sollerin {

// One bounded transfer that follows no redirect and keeps no cookie, credential or cached copy. Destroying it cancels
// the transfer, also from `done`. Main thread.
class Download {
public:
    struct Request {
        QString address;
        qint64 maxBytes;
        Seconds timeLimit;
        // Takes each block as it arrives; false rejects the download.
        std::function<bool(const QByteArray&)> sink;
    };
    // `network` for a transport failure or a status other than 200; `unverified` for whatever looks wrong.
    using Result = std::expected<void, UpdateReason>;

    Download(Request request, std::function<void(Result)> done);
    ~Download();

private:
    Result judgeResponse() const;
    Result receive();
    void finish(Result result);

    const Request request_;
    std::function<void(Result)> done_;
    QNetworkAccessManager* manager_;
    QNetworkReply* reply_;
    qint64 total_ = 0;
    Timer limit_;
};

} // namespace sollerin
