/*
 * Answers the JSON requests of the clients and applies their settings to the state machine.
 * `dispatch` checks the form of a request, then its revision, then whether an install is running,
 * and only then passes it to `configure`, `dismiss` or `advance`. An accepted request is answered
 * with the full status, whose revision the client sends with its next one. That way nobody can act
 * on a state that has since changed.
 */
#include "Sollerin/maintenance/MacUpdates.h"

namespace sollerin {
namespace {

using Phase = MacUpdates::Phase;

// Clients see these words, so they must stay the same when an enumerator is renamed.
constexpr auto phaseWords = words<Phase>({
    {Phase::disabled, "disabled"},
    {Phase::idle, "idle"},
    {Phase::checking, "checking"},
    {Phase::current, "current"},
    {Phase::available, "available"},
    {Phase::downloading, "downloading"},
    {Phase::ready, "ready"},
    {Phase::waiting, "waiting"},
    {Phase::installing, "installing"},
    {Phase::failed, "failed"},
});

constexpr auto reasonWords = words<UpdateReason>({
    {UpdateReason::none, "none"},
    {UpdateReason::unsupported, "unsupported"},
    {UpdateReason::noKey, "no_key"},
    {UpdateReason::privateBuild, "private_build"},
    {UpdateReason::activeSession, "active_session"},
    {UpdateReason::cancelled, "cancelled"},
    {UpdateReason::unverified, "unverified"},
    {UpdateReason::incompatible, "incompatible"},
    {UpdateReason::network, "network"},
    {UpdateReason::stale, "stale"},
});

} // namespace

Reply MacUpdates::status() const
{
    // With nothing on offer `latestBuild` is 0, and a negative stored check time is reported as 0.
    return succeed({{"revision", revision_},
                    {"currentBuild", build_},
                    {"latestBuild", latest_ ? latest_->build : 0},
                    {"autoCheck", options_.autoCheck},
                    {"checkOnLaunch", options_.checkOnLaunch},
                    {"autoDownload", options_.autoDownload},
                    {"autoInstall", options_.autoInstall},
                    {"phase", phaseWords.word(phase_)},
                    {"reason", reasonWords.word(reason_)},
                    {"lastCheck", std::max<qint64>(stored("checked"), 0)},
                    {"progress", progress_},
                    {"badge", hasBadge()}});
}

Reply MacUpdates::dispatch(const Json& request)
{
    const auto action = textAt(request, "action");
    // Needs no revision, since this is how a client learns the current one.
    if (action == "status")
        return request.size() == 1 ? status() : refuse(Refusal::invalid);
    const auto revision = wholeNumberAt(request, "revision");
    // `revision_` starts at 1, so anything lower is malformed rather than stale. `configure`
    // checks its number of keys itself.
    if (!action || revision < 1 || (action != "configure" && request.size() != 2))
        return refuse(Refusal::invalid);
    // A client that last saw revision 7 is refused once a change has made it 8, and has to ask for
    // the status again.
    if (revision != revision_)
        return refuse(Refusal::stale);
    if (installing())
        return refuse(Refusal::busy);

    if (action == "configure")
        return configure(request);
    if (action == "dismiss")
        return dismiss();
    return isOneOf(*action, "check", "download", "install") ? advance(*action) : refuse(Refusal::invalid);
}

Reply MacUpdates::dismiss()
{
    // No badge means no release or one already dismissed, so `latest_` is set below.
    if (!hasBadge())
        return refuse(Refusal::unavailable);
    store("dismissed", latest_->build);
    touch();
    return status();
}

// A download or an install starts from a fresh check, unless the package is already there.
Reply MacUpdates::advance(const QString& action)
{
    const bool hasPackage = isOneOf(phase_, Phase::ready, Phase::waiting);
    if (!channel_)
        return refuse(Refusal::unavailable);
    if (isWorking())
        return refuse(Refusal::busy);
    if (action != "check" && !latest_)
        return refuse(Refusal::unavailable);
    if (action == "download" && hasPackage)
        return refuse(Refusal::busy);

    // Set before `check`, because `accept` reads both flags to decide whether to download. They
    // last only if the feed still offers the same release.
    downloadRequested_ |= action == "download";
    installRequested_ |= action == "install";
    if (action == "install" && hasPackage)
        verifyForInstallation(*latest_);
    else
        check();
    return status();
}

Reply MacUpdates::configure(const Json& request)
{
    // Apart from the action and the revision, every entry must be a boolean: four entries need
    // two. If one of those is a string, the count is 1 against 2 and the request is refused.
    const auto settings = std::ranges::count_if(request, &Json::is_boolean);
    if (settings == 0 || settings != std::ssize(request) - 2 ||
        !hasOnlyKeys(request, {"action", "revision", "autoCheck", "checkOnLaunch", "autoDownload", "autoInstall"}))
        return refuse(Refusal::invalid);

    const bool autoDownload = boolAt(request, "autoDownload").value_or(options_.autoDownload);
    // Switching downloads off without mentioning installs switches both off. Asking for automatic
    // installs without automatic downloads is refused.
    const bool autoInstall = boolAt(request, "autoInstall").value_or(autoDownload && options_.autoInstall);
    if (autoInstall && !autoDownload)
        return refuse(Refusal::invalid);
    applyOptions({boolAt(request, "autoCheck").value_or(options_.autoCheck),
                  boolAt(request, "checkOnLaunch").value_or(options_.checkOnLaunch), autoDownload, autoInstall});
    return status();
}

void MacUpdates::applyOptions(const Options& options)
{
    // Has to be worked out before `options_` is overwritten.
    const bool downloadSwitchedOn = options.autoDownload && !options_.autoDownload;
    options_ = options;
    store("manualChecks", !options.autoCheck);
    store("eachLaunch", options.checkOnLaunch);
    store("manualDownload", !options.autoDownload);
    store("manualInstall", !options.autoInstall);
    // Switching automatic installs off also withdraws an explicit request; switching them on does
    // not create one.
    installRequested_ &= options.autoInstall;

    // The download is dropped, but the release stays on offer.
    if (!options.autoDownload && phase_ == Phase::downloading) {
        abandonStep();
        downloadRequested_ = false;
        change(Phase::available, UpdateReason::cancelled);
    } else if (options.autoInstall && phase_ == Phase::ready) {
        change(Phase::waiting, UpdateReason::activeSession);
    } else if (!options.autoInstall && phase_ == Phase::waiting) {
        // Also drops a verification still under way, whose result could otherwise change the phase
        // later.
        abandonStep();
        change(Phase::ready);
    } else if (downloadSwitchedOn && phase_ == Phase::available) {
        // Starts with the feed, so that `accept` downloads only what is still offered.
        check();
    } else {
        // The other branches raise the revision through `change`; here the new settings alone must
        // do so.
        touch();
    }
}

} // namespace sollerin
