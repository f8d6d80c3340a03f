/*
 * Builds the audio check page and keeps its status line up to date. refresh() locks the check
 * button and inspects in the background, and showResult() takes the report on the main thread and
 * unlocks the button. On a page made for testing the same path runs to its end within the call,
 * and the prompt goes to a clipboard of the page's own. That lets verifyButtons() press a button
 * and look at the effect at once.
 */
#include "Sollerin/audio/routing/VoiceSetup.h"

#include "Sollerin/audio/routing/VoiceRoutingReport.h"
#include "platform/core/SerialQueue.h"
#include "platform/ui/Kit.h"

#include <QClipboard>
#include <QGuiApplication>

namespace sollerin {
namespace {

QRectF row(double y, double height)
{
    // The width leaves the same margin on both sides: 27 + 482 + 27 = 536, the width of the page.
    return {27, y, 482, height};
}

} // namespace

VoiceSetup::VoiceSetup(Options options)
    : View({536, 587})
    , testing_(options.testing)
    , status_(add(new ui::Label({}, ui::font(13, ui::Weight::medium)), row(281, 54)))
    , check_(add(new ui::Button("Check again", [this] { refresh(); }), {21, 19, 130, 37}))
    , copy_(add(new ui::Button("Copy test prompt", [this] { copyPrompt(); }), {155, 19, 190, 37}))
    , back_(add(new ui::Button("Done", std::move(options.close)), {415, 19, 100, 37}))
{
    setFill(ui::color::window);
    copy_->setBezelColor(ui::color::teal);
    back_->setKeyEquivalent(Qt::Key_Escape);
    addTexts();
    // Comes last, because on a testing page the result is shown before this returns and needs the
    // label and the button.
    refresh();
}

void VoiceSetup::addTexts()
{
    using enum ui::Weight;
    const auto addText = [this](const QRectF& frame, const QFont& font, const QColor& color, const QString& text) {
        add(new ui::Label(text, font, color), frame);
    };
    const QColor& plain = ui::color::label;
    const QColor& faint = ui::color::secondaryLabel;

    addText(row(550, 17), ui::font(11, semibold), faint, "Sollerin™     /     PRIVATE AUDIO CHECK");
    addText(row(503, 39), ui::font(27, semibold), plain, "ChatGPT Voice");
    addText(row(465, 25), ui::font(17, semibold), ui::color::orange, "Desktop chat audio is disconnected");
    addText(
        row(405, 57), ui::font(14), plain,
        "The built-in Codex helper can check local devices. A prompt guides replies. It can’t connect the voice of an open ChatGPT conversation.");
    addText(row(373, 23), ui::font(14, medium), plain, "Microphone     BlackHole 16ch     ·     Channels 1 and 2");
    addText(row(344, 23), ui::font(14, medium), plain, "Speaker            BlackHole 2ch       ·     Audio from Divu");
    addText(row(226, 51), ui::font(13), faint,
            "No audio is sent to Zoom or ChatGPT. Keep your Mac defaults unchanged and use only private test audio.");
    addText(row(200, 25), ui::font(16, semibold), plain, "Two-turn test prompt");
    addText(row(74, 122), ui::font(14), plain, prompt);
}

void VoiceSetup::refresh()
{
    // Stays off until the result is in, so the button cannot start a second check beside the
    // first.
    check_->setEnabled(false);
    status_->setText("Checking both virtual audio devices…");
    if (testing_)
        return showResult(VoiceRoutingReport::inspect());

    // The job holds a guarded call instead of the bare page, which may be closed while the check
    // runs. The report is made here in the background, and only the finished one is posted.
    runInBackground([show = lifetime_.guard([this](const VoiceRoutingReport& report) { showResult(report); })] {
        postToMain(std::bind_front(show, VoiceRoutingReport::inspect()));
    });
}

void VoiceSetup::showResult(const VoiceRoutingReport& report)
{
    check_->setEnabled(true);
    // Set by any report, also one that tells of a failure.
    reviewed_ = true;
    status_->setText(report.sentence());
}

void VoiceSetup::copyPrompt()
{
    if (testing_)
        privateBoard_.setText(prompt);
    else
        QGuiApplication::clipboard()->setText(prompt);
    // Reads the clipboard back instead of assuming that the copy worked.
    copy_->setTitle(copiedText() == prompt ? "Prompt copied" : "Retry copy");
}

QString VoiceSetup::copiedText() const
{
    return testing_ ? privateBoard_.text() : QGuiApplication::clipboard()->text();
}

bool VoiceSetup::verifyButtons()
{
    // Refuses a live page, where the click would return before its result and the prompt would
    // replace what the user has on the clipboard.
    if (!testing_ || !reviewed_ || !check_->isEnabled())
        return false;
    // Cleared so that only the click below can set it again.
    reviewed_ = false;
    check_->click();
    copy_->click();

    // Settled before "Done" is pressed, since that may discard the page. After the click only this
    // local value is used.
    const bool passed = reviewed_ && copiedText() == prompt;
    privateBoard_.clear();
    if (passed)
        back_->click();
    return passed;
}

} // namespace sollerin
