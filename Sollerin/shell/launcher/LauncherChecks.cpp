/*
 * Checks the launcher by clicking its real buttons and testing the state that results, then ends
 * the process with a matching exit status. A check yields a picture as PNG bytes or a failure
 * code, and TRY passes the first failure up to conclude(). The rehearsal alone spans two calls:
 * startRehearsalCheck() clicks the button, and finishRehearsalCheck() concludes when the
 * background result arrives. The steps of a check depend on their order, since each works on the
 * state that the one before it left.
 */
#include "Sollerin/audio/routing/VoiceSetup.h"
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/common/LocalRuntime.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/shell/entry/Output.h"
#include "Sollerin/shell/launcher/Launcher.h"
#include "Sollerin/zoom/NativeMeeting.h"
#include "platform/core/Try.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

// These values become the exit status of the process, so whoever runs the checks sees them.
enum Failure { layout = 5, notAvailable = 6, wrongState = 7 };

std::expected<void, int> require(bool condition, Failure failure)
{
    if (!condition)
        return std::unexpected(failure);
    return {};
}

// isHidden() tells whether the widget itself was hidden. A child of an invisible parent does not
// count, so the answer does not depend on the window being on screen.
bool hidden(const QWidgetList& controls)
{
    return std::ranges::all_of(controls, &QWidget::isHidden);
}
bool shown(const QWidgetList& controls)
{
    return std::ranges::none_of(controls, &QWidget::isHidden);
}

void conclude(const std::expected<QByteArray, int>& outcome)
{
    // A failed check gives its own code. A passed check whose output cannot be printed gives 5.
    const int status = !outcome ? outcome.error() : printBytes(*outcome) ? exitStatus::success : layout;
    // QCoreApplication::exit() does nothing before the event loop runs, so the call is posted to
    // be made from inside the loop.
    postToMain([status] { QCoreApplication::exit(status); });
}

} // namespace

void Launcher::runCheck()
{
    // A rehearsal that started well is not concluded here, because its result is still to come.
    if (settings_.testingVoiceSetup)
        conclude(checkVoiceSetup());
    else if (!settings_.testingUI)
        conclude(checkWindow());
    else if (const Check started = startRehearsalCheck(); !started)
        conclude(std::unexpected(started.error()));
}

Launcher::CheckOutput Launcher::checkWindow()
{
    TRY(checkPreamble());
    // These checks leave their meeting open and the route control disabled, so they return before
    // checkRoutes().
    if (settings_.testingRecordingUI || settings_.testingConversationUI || settings_.testingListenUI ||
        settings_.testingExcerptUI)
        return checkMeetingContent();

    const QByteArray png = TRY(settings_.testingMeetingUI || settings_.testingListenStatusUI ? checkMeetingWindow()
                               : settings_.testingLiveUI                                     ? checkVoiceSession()
                                                                                             : windowSnapshot());
    // This comes after the picture because it switches routes, which changes what the window
    // shows.
    TRY(checkRoutes());
    return png;
}

Launcher::CheckOutput Launcher::snapshot() const
{
    const QByteArray png = ui::snapshotPng(window_->content());
    TRY(require(!png.isEmpty(), layout));
    return png;
}

Launcher::CheckOutput Launcher::windowSnapshot() const
{
    // This needs the frame that showStill() drew in checkPreamble(), since without a renderer
    // there is no engine to compare.
    TRY(require(animation_->namesItsEngine(), layout));
    return snapshot();
}

Launcher::CheckOutput Launcher::checkVoiceSetup()
{
    voiceSetupButton_->click();
    TRY(require(voiceSetup_ && hidden({controls_}) && isIdle() && voiceSetup_->reviewed(), wrongState));
    const QByteArray png = TRY(snapshot());
    // Evaluation runs from left to right: verifyButtons() has to end by closing the setup, so the
    // pointer tested next must already be null.
    TRY(require(voiceSetup_->verifyButtons() && !voiceSetup_ && shown({controls_}) && route_->isEnabled() && isIdle(),
                wrongState));
    return png;
}

Launcher::Check Launcher::checkPreamble()
{
    // The probe result has to be stored before the refresh, because the rehearsal button's state
    // is compared with sdkReady() below. The last condition also draws the still picture that
    // later snapshots contain.
    sdk_ = probeSDK();
    updateNativeStatus();
    return require(nativeSelected() && hidden({field_, start_}) && shown({preview_, testPair_}) &&
                       testPair_->isEnabled() == (sdkReady() && rehearsalInstalled()) && animation_->showStill(),
                   layout);
}

Launcher::CheckOutput Launcher::checkMeetingContent()
{
    (settings_.testingListenUI || settings_.testingExcerptUI ? listen_ : liveZoom_)->click();
    // The meeting must be waiting for its confirmation: the action button has its title but is not
    // yet enabled.
    TRY(require(meeting_ && hidden({preview_, listen_}) && !live_ && !running_ && !liveAction_->isEnabled() &&
                    liveAction_->title() == (settings_.testingExcerptUI ? "Send selection" : "Confirm & join"),
                wrongState));
    return windowSnapshot();
}

Launcher::CheckOutput Launcher::checkMeetingWindow()
{
    (settings_.testingListenStatusUI ? listen_ : liveZoom_)->click();
    // The meeting must already be finished when the click returns, with Done as the one action
    // left. Clicking that button below has to destroy it and restore the native controls.
    TRY(require(meeting_ && meeting_->finished() && !route_->isEnabled() && !live_ && !running_ &&
                    hidden({liveZoom_, liveAction_}) && shown({liveStop_}) && liveStop_->title() == "Done" &&
                    !info_->text().isEmpty(),
                wrongState));
    const QByteArray png = TRY(windowSnapshot());
    liveStop_->click();
    TRY(require(!meeting_ && route_->isEnabled() && hidden({liveStop_}) && shown({liveZoom_, listen_, preview_}),
                wrongState));
    return png;
}

Launcher::CheckOutput Launcher::checkVoiceSession()
{
    const bool sdk = settings_.testingSDKUI;
    // The long variant expects the last entry of the list. With four entries that is index 3,
    // which openSDKVoice() turns into five turns.
    const int expectedIndex = settings_.testingLongSDKUI ? practiceCount_->count() - 1 : 0;
    TRY(require(!sdk || (sdkTalk_->isEnabled() && practiceCount_->isEnabled() &&
                         practiceCount_->currentIndex() == expectedIndex),
                notAvailable));
    (sdk ? sdkTalk_ : talk_)->click();
    TRY(require(live_ && live_->phase() == VoicePhase::ready && !route_->isEnabled() &&
                    shown({liveAction_, liveStop_}) && liveAction_->isEnabled() &&
                    liveAction_->title() == (sdk ? "Start SDK test" : "Start talking") && hidden({testPair_, sdkTalk_}),
                wrongState));
    const QByteArray png = TRY(windowSnapshot());

    // Two clicks are needed. The first ends the conversation but keeps it in its finished phase,
    // and the second closes it and gives the controls back.
    liveStop_->click();
    TRY(require(live_ && live_->phase() == VoicePhase::finished, wrongState));
    liveStop_->click();
    TRY(require(!live_ && route_->isEnabled() && hidden({liveStop_}), wrongState));
    return png;
}

Launcher::Check Launcher::startRehearsalCheck()
{
    TRY(checkPreamble());
    TRY(require(testPair_->isEnabled(), notAvailable));
    testPair_->click();
    return require(testing_ && !route_->isEnabled() && !testPair_->isEnabled() && !running_, layout);
}

void Launcher::finishRehearsalCheck(bool passed)
{
    // rehearsalEnded() calls this after it has enabled the controls and written the status, so
    // both can be tested along with the result.
    if (passed && nativeSelected() && !running_ && route_->isEnabled() && testPair_->isEnabled() &&
        status_->text().startsWith("Two scripted replies passed"))
        conclude("Offline button passed. Two replies and two resets.\n");
    else
        conclude(std::unexpected(notAvailable));
}

Launcher::Check Launcher::checkRoutes()
{
    const auto choose = [this](Route route) {
        // The enum's value serves as the segment's index, so the order of Route must match the
        // order of the segments.
        route_->setSelected(std::to_underlying(route));
        selectRoute();
    };
    choose(Route::chrome);
    TRY(require(hidden({preview_, testPair_}) && shown({field_, start_}) && !running_, layout));
    // Nine digits is the shortest number that the launcher asks for. Returning to the native route
    // must clear it.
    field_->setText("123456789");
    choose(Route::native);
    return require(field_->text().isEmpty() && shown({preview_}) && !running_, layout);
}

} // namespace sollerin
