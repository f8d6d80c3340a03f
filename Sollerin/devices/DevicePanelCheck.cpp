#include "Sollerin/devices/DeviceController.h"

#include "Sollerin/devices/DevicePanel.h"
#include "Sollerin/devices/HandoffScope.h"
#include "platform/core/Defaults.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/Uuid.h"
#include "platform/ui/Kit.h"

#include <unistd.h>

namespace sollerin {
namespace {

using Mode = SoloAddressing::Mode;

Json request(const Json& extra = Json::object())
{
    return merged({{"route", "compatibility"}, {"webcam", false}, {"mic", true}, {"speaker", true}}, extra);
}

Json fullSoloRequest()
{
    return request({{"preferDuplex", true},
                    {"preferSolo", true},
                    {"preferOpenMic", true},
                    {"rememberSolo", true},
                    {"addressMode", "contextual"},
                    {"soloDyadHint", false},
                    {"soloIdle", "session"}});
}

bool holds(const Reply& reply, const Json& expected)
{
    return merged(reply, expected) == reply;
}

bool refusedAs(const Reply& reply, const char* error)
{
    return textAt(reply, "error") == error;
}

bool leftOf(const QWidget* left, const QWidget* right)
{
    return ui::frameOf(left).right() <= ui::frameOf(right).left();
}

bool titleFits(const ui::Button* button)
{
    return ui::frameOf(button).width() >= button->contentWidth() + 18;
}

} // namespace

// Drives a controller of its own, on settings that live in memory only. Its room never lets a session start.
class DevicePanelCheck {
public:
    bool run(DeviceController::CheckOptions options)
    {
        if (!idleMatrix() || !addressing() || !tickets() || !ticketsGoStale() || !noHandoverWithoutSession() ||
            !proposal() || !zoomControlChoice())
            return false;
        if (!options.preview)
            return editingAgain() && refusals();
        const auto png = ui::snapshotPng(panel_.content());
        return !png.isEmpty() && writeAll(STDOUT_FILENO, png);
    }

private:
    bool stage(const Json& params) { return succeeded(devices_.stageDevices(params)); }
    QString ticket() { return textAt(devices_.assistantReview(), "ticket").value_or(""); }
    bool isStale(const QString& id) { return !id.isEmpty() && refusedAs(devices_.assistantStart(id), "stale"); }
    bool nothingStarted() const { return !devices_.isOn() && !devices_.canSkipReview() && !granted_; }
    bool nothingOffered() const
    {
        return !panel_.checkedZoom->isChecked() && !panel_.handover->isEnabled() && !panel_.publish->isEnabled();
    }

    void introduceChat()
    {
        devices_.handoffClient = [] { return "Codex"; };
        devices_.handoffIdentity = [] { return DeviceController::Identity{"Orla", true, true}; };
    }

    bool idleMatrix()
    {
        introduceChat();
        const std::optional<SoloIdle> choices[] = {std::nullopt, SoloIdle::twoMinutes, SoloIdle::tenMinutes,
                                                   SoloIdle::session};
        for (const auto saved : choices) {
            for (const auto requested : choices) {
                const auto expected = requested.value_or(saved.value_or(SoloIdle::twoMinutes));
                if (!stageIdle(saved, requested) || !reportsIdle(saved, expected) || !proposesIdle(expected))
                    return false;
            }
        }
        devices_.handoffClient = nullptr;
        devices_.handoffIdentity = nullptr;
        return defaults_.remove(SoloPreset::key);
    }

    bool stageIdle(std::optional<SoloIdle> saved, std::optional<SoloIdle> requested)
    {
        if (saved)
            SoloPreset{*saved, true, {Mode::contextual, true}}.store(defaults_);
        else
            defaults_.remove(SoloPreset::key);
        auto params = request({{"preferDuplex", true}, {"preferSolo", true}});
        if (requested)
            params["soloIdle"] = soloIdleWords.word(*requested);
        return stage(params);
    }

    bool reportsIdle(std::optional<SoloIdle> saved, SoloIdle expected)
    {
        const QString word = soloIdleWords.word(expected);
        const auto agreements = devices_.assistantAgreements();
        const auto review = devices_.assistantReview();
        const auto preset = devices_.savedTest();
        staged_ = devices_.currentStage();

        const bool shown = devices_.soloIdle() == expected && devices_.stagedIdle_.value_or(expected) == expected &&
                           staged_ && staged_->idle == expected &&
                           (preset ? std::optional(preset->idle) : std::nullopt) == saved;
        const bool reported =
            holds(review,
                  {{"soloIdle", word}, {"addressMode", "contextual"}, {"soloDyadHint", true}, {"ready", false}}) &&
            holds(agreements, {{"soloIdle", word},
                               {"active", false},
                               {"mediaApproved", false},
                               {"duplexTested", false},
                               {"keepOpen", false},
                               {"remember", false}});
        if (shown && reported && refusedAs(devices_.assistantStart(ticket()), "unavailable") && nothingOffered() &&
            !panel_.solo->isChecked() && nothingStarted())
            return true;

        const QString line = "Solo idle check failed: expected " + word + ", picker " +
                             soloIdleWords.word(devices_.soloIdle()) + ", review " +
                             textAt(review, "soloIdle").value_or("missing") + ".\n";
        writeAll(STDERR_FILENO, line.toUtf8());
        return false;
    }

    bool proposesIdle(SoloIdle expected)
    {
        devices_.showProposal(staged_);
        devices_.refresh();
        const QString duration = panel_.duration->text();
        const bool worded = expected == SoloIdle::session ? !duration.contains("Pause after")
                                                          : duration.contains("Pause after " + labelOf(expected));
        return worded && devices_.shownChoice_ && devices_.shownChoice_->selection == staged_ &&
               holds(devices_.assistantAgreements(), {{"mediaApproved", false}}) && nothingOffered() &&
               nothingStarted();
    }

    bool addressing()
    {
        if (!stage(request({{"preferDuplex", true}, {"preferSolo", true}, {"addressMode", "named"}})) ||
            !devices_.currentStage() || devices_.currentStage()->address.mode != Mode::named ||
            panel_.selectedAddress().mode != Mode::named || !nothingStarted())
            return false;
        for (const bool hint : {true, false}) {
            if (!stage(request({{"addressMode", "contextual"}, {"soloDyadHint", hint}})) ||
                !panel_.keepOpen->toolTip().contains("your AI participant") ||
                panel_.selectedAddress() != SoloAddressing{Mode::contextual, hint} || !nothingOffered() ||
                !nothingStarted() || devices_.takeSoloMode().address != SoloAddressing())
                return false;
        }
        return refusedAs(devices_.assistantReview(), "consent_required");
    }

    bool tickets()
    {
        if (!stage(request({{"preferOpenMic", true}})) || !holds(devices_.assistantReview(), {{"keepOpen", false}}) ||
            !stage(request()))
            return false;
        const QString first = ticket();
        const Json plain{{"ticket", first}, {"ready", false},    {"addressMode", "named"}, {"duplex", false},
                         {"solo", false},   {"remember", false}, {"keepOpen", false}};
        if (!parseUuid(first) || first != first.toLower() || !holds(devices_.assistantReview(), plain) ||
            !refusedAs(devices_.assistantStart(first), "unavailable") || !isStale(first))
            return false;

        const Json solo{{"solo", true}, {"remember", true}, {"keepOpen", true}};
        return stage(fullSoloRequest()) && ticket() != first &&
               holds(devices_.assistantReview(), merged(solo, {{"duplex", true},
                                                               {"soloIdle", "session"},
                                                               {"addressMode", "contextual"},
                                                               {"soloDyadHint", false}})) &&
               holds(devices_.assistantAgreements(),
                     merged(solo, {{"active", false}, {"mediaApproved", false}, {"duplexTested", false}})) &&
               nothingOffered() && isStale(first);
    }

    bool ticketsGoStale()
    {
        const std::function<void()> spoilers[] = {
            [this] { devices_.reviewTicket_->expires = uptime(); },
            [this] { stage(request()); },
            [this] { devices_.testChoiceChanged(); },
            [this] { devices_.stop("Synthetic stop"); },
        };
        return std::ranges::all_of(spoilers, [this](const auto& spoil) {
            const QString id = stage(fullSoloRequest()) ? ticket() : QString();
            if (id.isEmpty())
                return false;
            spoil();
            return isStale(id);
        });
    }

    bool noHandoverWithoutSession()
    {
        introduceChat();
        devices_.grantHandoff = [this](const auto&, bool) { return granted_ = true; };
        devices_.handOver();
        const auto consent = ui::frameOf(panel_.handover);
        const auto start = ui::frameOf(panel_.publish);
        return nothingStarted() && panel_.handover->keyEquivalent() == Qt::Key_unknown && consent.height() >= 40 &&
               titleFits(panel_.handover) && consent.y() >= start.y() + start.height() &&
               panel_.withdraw->title() == "Stop & revoke";
    }

    bool proposal()
    {
        if (!stage(fullSoloRequest()))
            return false;
        const auto staged = devices_.currentStage();
        devices_.invalidateAssistantReview();
        devices_.showProposal(staged);
        devices_.refresh();
        devices_.handOver();

        const auto* control = panel_.requestControl;
        const bool shown =
            staged && devices_.proposed_ == staged && !panel_.summary->isHidden() && panel_.advanced->isHidden();
        const bool worded = panel_.heading->text().contains("Orla") && panel_.heading->text().contains("Codex") &&
                            panel_.summaryRows[DevicePanel::speechRow]->text().contains("asides") &&
                            panel_.summaryRows[DevicePanel::cameraRow]->text().contains("Video is off") &&
                            panel_.handover->title() == HandoffScope::title && panel_.done->title() == "Cancel";
        const bool placed = !control->isHidden() && control->isEnabled() && ui::frameOf(control).left() > 245 &&
                            ui::frameOf(control).width() >= ui::textWidth(control->title(), control->font()) + 24 &&
                            leftOf(panel_.options, panel_.accessSetup) && leftOf(panel_.micSettings, panel_.done);
        return shown && worded && placed && nothingOffered() && !panel_.solo->isChecked() && nothingStarted() &&
               panel_.accessSetup->action && panel_.micSettings->action &&
               holds(devices_.assistantAgreements(),
                     {{"solo", true}, {"mediaApproved", false}, {"duplexTested", false}});
    }

    bool zoomControlChoice()
    {
        for (const bool wanted : {true, false, true}) {
            panel_.requestControl->setChecked(wanted);
            devices_.changeZoomControl();
            if (!devices_.shownChoice_ || devices_.shownChoice_->zoomControl != wanted ||
                devices_.preflight_.inProgress() ||
                panel_.summaryRows[DevicePanel::receiverRow]->text().contains("only my AI") != wanted)
                return false;
        }
        devices_.accessAttempt_.asked = true;
        devices_.refresh();
        return panel_.accessSetup->title() == "Recheck access" && titleFits(panel_.accessSetup) &&
               leftOf(panel_.openAccess, panel_.showInstalled) && leftOf(panel_.showInstalled, panel_.done) &&
               !devices_.preflight_.inProgress() && nothingStarted();
    }

    bool editingAgain()
    {
        devices_.editOptions();
        return !devices_.proposed_ && !devices_.shownChoice_ && panel_.summary->isHidden() &&
               !panel_.advanced->isHidden() && panel_.done->title() == "Done" && nothingStarted();
    }

    bool refusals()
    {
        const Json faults[] = {{{"preferSolo", true}},
                               {{"rememberSolo", true}},
                               {{"mediaApproved", true}},
                               {{"preferDuplex", 1}},
                               {{"route", "native"}, {"preferDuplex", true}},
                               {{"route", "native"}, {"addressMode", "contextual"}}};
        return std::ranges::all_of(
                   faults,
                   [this](const Json& fault) { return refusedAs(devices_.stageDevices(request(fault)), "invalid"); }) &&
               stage(request({{"addressMode", "named"}})) && panel_.selectedAddress() == SoloAddressing() &&
               nothingStarted();
    }

    Defaults defaults_;
    DeviceController devices_{defaults_};
    DevicePanel& panel_ = *devices_.panel_;
    std::optional<SessionSelection> staged_;
    bool granted_ = false;
};

bool DeviceController::checkAddressingUI(CheckOptions options)
{
    return DevicePanelCheck().run(options);
}

} // namespace sollerin
