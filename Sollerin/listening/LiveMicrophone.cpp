/*
 * Runs one microphone capture at a time and brings its reports to the main thread. start checks
 * the request, builds a MicCapture and begins it on queue_; the capture's reports come back
 * through onMainWhileCurrent and reach the callbacks of request_. Questions that need the
 * capture's present state go to the queue synchronously. However a capture ends, forgetCapture
 * revokes its guards, so that reports already posted go nowhere.
 */
#include "Sollerin/listening/LiveMicrophone.h"

#include "Sollerin/listening/MicCapture.h"
#include "Sollerin/listening/MicRoute.h"
#include "platform/system/Permissions.h"

namespace sollerin {

LiveMicrophone::LiveMicrophone()
    : queue_("com.quorvanestudio.sollerin.local-mic")
{
}

LiveMicrophone::~LiveMicrophone()
{
    cancel();
}

std::optional<QString> LiveMicrophone::allowedInputUID()
{
    if (const auto input = MicRoute::allowedInput())
        return input->uid;
    return std::nullopt;
}

// The guard is made here, while start runs, so it belongs to the capture being started; the
// returned function may be called on the queue and does only the posting there.
template <typename Handler>
auto LiveMicrophone::onMainWhileCurrent(Handler handler)
{
    return [guarded = captureLifetime_.guard(std::move(handler))](auto report) {
        postToMain([deliver = guarded, report = std::move(report)]() mutable { deliver(std::move(report)); });
    };
}

void LiveMicrophone::start(Request request)
{
    // A refusal leaves a running capture and its request untouched.
    if (const auto failure = refusal(request))
        return request.done(std::unexpected(*failure));

    request_ = std::move(request);
    endpointMilliseconds_.reset();
    endpointTime_.reset();

    MicCapture::Reports reports;
    reports.level = onMainWhileCurrent([this](double level) { notify(onLevel, level); });
    if (request_.prepare) {
        reports.prepare = onMainWhileCurrent([this](const QByteArray& preview) {
            if (inputUnchanged())
                notify(request_.prepare, preview);
        });
    }
    if (request_.onEndpoint)
        reports.event = onMainWhileCurrent([this](const MicCaptureWindow::Event& event) { publish(event); });
    reports.completion = onMainWhileCurrent([this](MicCapture::Outcome outcome) {
        endpointMilliseconds_ = outcome.endpointMilliseconds;
        endpointTime_ = outcome.endpointTime;
        if (outcome.question && !inputUnchanged())
            outcome.question = std::unexpected(MicFailure::changed);
        // `done` is copied and the capture forgotten first: forgetting clears request_, and the
        // callback may start the next capture, which would be refused as busy while current_ is
        // set.
        const auto done = request_.done;
        forgetCapture();
        done(outcome.question);
    });

    using Listening = MicCaptureWindow::Listening;
    const Listening listening = request_.ongoing ? Listening::ongoing : Listening::limited;
    current_ = std::make_shared<MicCapture>(queue_, request_.expectedUID, listening);
    queue_.async([capture = current_, reports = std::move(reports)] { capture->begin(reports); });
}

std::optional<MicFailure> LiveMicrophone::refusal(const Request& request) const
{
    if (current_)
        return MicFailure::busy;
    // A continuation callback needs an endpoint callback, and either needs an ongoing request; a
    // request with neither passes.
    if ((request.onEndpoint || request.onContinuation) && !(request.ongoing && request.onEndpoint))
        return MicFailure::unavailable;
    if (permissionStatus(Permission::microphone) != PermissionStatus::authorized)
        return MicFailure::permission;
    if (allowedInputUID() != request.expectedUID)
        return MicFailure::changed;
    return std::nullopt;
}

// The event may have waited for the main thread, so the capture is asked again whether it still stands.
void LiveMicrophone::publish(const MicCaptureWindow::Event& event)
{
    const auto* const endpoint = std::get_if<MicCaptureWindow::Endpoint>(&event);
    if (!endpoint) {
        if (queue_.sync([&] { return current_->canPublish(); }))
            notify(request_.onContinuation);
        return;
    }
    // Nothing is recorded without a WAV; the times are set before the callback so that it can read
    // them.
    if (const auto wav = queue_.sync([&] { return current_->deliver(*endpoint); })) {
        endpointMilliseconds_ = endpoint->milliseconds;
        endpointTime_ = endpoint->time;
        notify(request_.onEndpoint, Endpoint{*wav, endpoint->milliseconds, endpoint->time, endpoint->token});
    }
}

void LiveMicrophone::finish()
{
    if (current_)
        queue_.async([capture = current_] { capture->finish(); });
}

// The capture is told directly, not through the queue, and outlives this call while a queued task
// still holds it.
void LiveMicrophone::cancel()
{
    if (current_)
        current_->cancel();
    forgetCapture();
}

// Success ends the capture without calling `done`, and the endpoint times stay readable until the
// next start.
bool LiveMicrophone::sealIfQuiet(std::uint64_t token)
{
    if (!resolveIfQuiet(token, MicCaptureWindow::Resolution::seal))
        return false;
    forgetCapture();
    return true;
}

bool LiveMicrophone::advanceIfQuiet(std::uint64_t token)
{
    if (!resolveIfQuiet(token, MicCaptureWindow::Resolution::advance))
        return false;
    // These described the question just accepted; the capture goes on with the next.
    endpointMilliseconds_.reset();
    endpointTime_.reset();
    return true;
}

bool LiveMicrophone::cancelIfQuiet()
{
    if (!current_ || !queue_.sync([&] { return current_->cancelIfQuiet(); }))
        return false;
    forgetCapture();
    return true;
}

bool LiveMicrophone::inputUnchanged() const
{
    return allowedInputUID() == request_.expectedUID;
}

bool LiveMicrophone::resolveIfQuiet(std::uint64_t token, MicCaptureWindow::Resolution resolution)
{
    return current_ && queue_.sync([&] { return current_->resolveIfQuiet(token, resolution); });
}

void LiveMicrophone::forgetCapture()
{
    captureLifetime_.revoke();
    current_.reset();
    request_ = {};
}

} // namespace sollerin
