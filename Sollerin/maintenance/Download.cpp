/*
 * Fetches one address and feeds the body to a sink block by block. The reply's signals run
 * receive, which judges the response headers before it takes any bytes. A failure is reported at
 * once, while success waits for the finished signal. Either way finish hands over the outcome
 * once.
 */
#include "Sollerin/maintenance/Download.h"

#include "platform/core/Lifetime.h"
#include "platform/core/Try.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace sollerin {
namespace {

constexpr int silenceLimitMilliseconds = 30'000;
constexpr qint64 bufferBytes = 1 << 20;

QNetworkRequest plainRequest(const QString& address)
{
    QNetworkRequest request{QUrl(address, QUrl::StrictMode)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto attribute :
         {QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::CookieSaveControlAttribute,
          QNetworkRequest::AuthenticationReuseAttribute})
        request.setAttribute(attribute, QNetworkRequest::Manual);
    request.setRawHeader("User-Agent", "Sollerin-Updates");
    // Sizes must be those of the file.
    request.setRawHeader("Accept-Encoding", "identity");
    // Ends a transfer that has been silent for 30 seconds; one that keeps trickling is ended by
    // limit_ instead.
    request.setTransferTimeout(silenceLimitMilliseconds);
    return request;
}

} // namespace

Download::Download(Request request, std::function<void(Result)> done)
    : request_(std::move(request))
    , done_(std::move(done))
    , manager_(new QNetworkAccessManager)
    , reply_(manager_->get(plainRequest(request_.address)))
{
    reply_->setReadBufferSize(bufferBytes);
    const auto progress = [this] {
        if (const Result result = receive(); !result)
            finish(result);
    };
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, manager_, progress);
    QObject::connect(reply_, &QNetworkReply::readyRead, manager_, progress);
    QObject::connect(reply_, &QNetworkReply::finished, manager_, [this] {
        // Takes the last bytes first. A rejection found there outranks the reply's own error, so a
        // redirect stays unverified.
        const Result result = receive();
        finish(result && reply_->error() != QNetworkReply::NoError ? std::unexpected(UpdateReason::network) : result);
    });
    limit_.once(request_.timeLimit, [this] { finish(std::unexpected(UpdateReason::network)); });
}

Download::~Download()
{
    reply_->disconnect(manager_);
    // The reply may be in the middle of calling us. It goes, and stops, with its manager.
    manager_->deleteLater();
}

Download::Result Download::judgeResponse() const
{
    // Comes before the status check, or a 302 would count as a network failure.
    if (reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return std::unexpected(UpdateReason::unverified);
    if (reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return std::unexpected(UpdateReason::network);
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    // A missing length passes; the running total in receive still bounds the body.
    if (length.isValid() && (length.toLongLong() < 1 || length.toLongLong() > request_.maxBytes))
        return std::unexpected(UpdateReason::unverified);
    return {};
}

Download::Result Download::receive()
{
    TRY(judgeResponse());
    const QByteArray block = reply_->isOpen() ? reply_->readAll() : QByteArray();
    total_ += block.size();
    // The block is counted before the sink sees it: with a limit of 100, blocks of 60 and 50 make
    // 110, and the second is not handed over.
    if (total_ > request_.maxBytes || (!block.isEmpty() && !request_.sink(block)))
        return std::unexpected(UpdateReason::unverified);
    return {};
}

void Download::finish(Result result)
{
    reply_->disconnect(manager_);
    limit_.stop();
    // Stays last, because the callback may destroy this object.
    notify(std::exchange(done_, nullptr), result);
}

} // namespace sollerin
