/*
 * Accepts connections on the listening socket and starts a session for a client that proves to be
 * our team's helper. A refused client's descriptor is closed when `connect` returns.
 */
#include "SollerinCameraExtension/WebcamProvider.h"

#include "platform/core/Bundle.h"
#include "platform/core/Try.h"
#include "platform/core/UnixSocket.h"
#include "platform/security/SocketPeer.h"
#include "webcam_shared/SignedWebcam.h"

namespace sollerin {
namespace {

// The team of the running signature counts only if the bundle's own entry names the same one.
std::optional<QString> providerTeam()
{
    const auto own = SignedWebcam::runningTeam(Webcam::extensionID);
    return own == textAt(Bundle::main().info(), "SLSigningTeam") ? own : std::nullopt;
}

} // namespace

WebcamProvider::WebcamProvider(FileDescriptor listener)
    : listener_(std::move(listener))
    , team_(providerTeam())
    // A client that is refused learns of it by the closed connection.
    , watch_(listener_.get(), DescriptorWatch::Event::readable,
             [this] { std::ignore = connect(acceptFrom(listener_.get())); })
{
    reportSenders(listener_.get());
}

std::expected<void, Webcam::Problem> WebcamProvider::connect(FileDescriptor client)
{
    const auto peer = peerOfSocket(client.get());
    // One session at a time: while `session_` is set, further links are refused.
    if (session_ || !team_ || !peer || !SignedWebcam::accepts(peer->pid, Webcam::helperID, *team_) || !peer->current())
        return std::unexpected(Webcam::Problem::unauthenticated);
    // The callback empties `session_`, which makes room for the next link.
    session_ = TRY(WebcamSession::create(std::move(client), peer->pid, [this] { session_.reset(); }));
    return {};
}

} // namespace sollerin
