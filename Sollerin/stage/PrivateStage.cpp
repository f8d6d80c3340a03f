#include "Sollerin/stage/PrivateStage.h"

#include "Sollerin/stage/PictureWindow.h"
#include "platform/core/Defaults.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Text.h"

#include <cmath>

namespace sollerin {
namespace {

constexpr int maxTurnGraphemes = 1400;
constexpr int maxLineGraphemes = 240;
constexpr int maxNotesGraphemes = 480;
constexpr qsizetype maxListLines = 4;
constexpr qsizetype maxTreeUtf16Units = 4094;

bool safe(const QString& text, int limit)
{
    return !text.trimmed().isEmpty() && graphemeCount(text) <= limit && utf8Count(text) <= 6 * limit &&
           !hasControlCharacter(text) && !hasLineBreak(text);
}

void appendLine(QStringList& list, const QString& line)
{
    list.append(line);
    list = list.last(std::min(list.size(), maxListLines));
}

QString panelList()
{
    QStringList entries;
    for (const auto& [name, frame, symbol] : PrivateScreenRenderer::panels)
        entries.append(
            QString::asprintf("%s [%d,%d,%d,%d]", name, frame.x(), frame.y(), frame.width(), frame.height()));
    entries.sort();
    return entries.join(" | ");
}

} // namespace

PrivateStage::PrivateStage(PresentationScreen& output)
    : output_(output)
    , reader_(Defaults::standard())
{
}

PrivateStage::~PrivateStage() = default;

void PrivateStage::grant(std::function<bool()> allowed)
{
    revoke();
    allowed_ = std::move(allowed);
    notify(changed);
}

void PrivateStage::revoke()
{
    allowed_ = nullptr;
    peek_.reset();
    watcher_.stop();
    blank();
    reader_.cancelPrivatePage();
    desk_ = {};
    notify(changed);
}

void PrivateStage::blank()
{
    if (projection_ == Projection::window)
        output_.stop();
    cameraFrame_.reset();
    projection_ = Projection::blank;
    frozen_.reset();
    ++generation_;
    if (open())
        ++desk_.revision;
    dirty_ = true;
}

void PrivateStage::setPaused(bool paused)
{
    if (!allowed_ || std::exchange(desk_.paused, paused) == paused)
        return;
    if (paused) {
        holdTimer(remaining());
        desk_.transcript.clear();
        desk_.clipboard.clear();
        reader_.cancelPrivatePage();
        desk_.browser = Browser::idle;
        desk_.webImage = {};
        blank();
        peek_.reset();
    }
    dirty_ = true;
    notify(changed);
}

void PrivateStage::appendTurn(const QString& line)
{
    if (!open() || paused() || !allowed_ || !allowed_() || !safe(line, maxTurnGraphemes))
        return;
    appendLine(desk_.transcript, prefixGraphemes(line, maxLineGraphemes));
    dirty_ = true;
}

void PrivateStage::togglePeek()
{
    if (peek_) {
        peek_.reset();
    } else {
        const auto picture = open() && !paused() && verified() ? showFrame() : QImage();
        if (picture.isNull())
            return;
        peek_ = std::make_unique<PictureWindow>("Sollerin™ · Private Peek", QSize(800, 450), Qt::black);
        peek_->setPicture(picture);
        peek_->show();
        dirty_ = false;
    }
    notify(changed);
}

bool PrivateStage::verified()
{
    if (const auto allowed = allowed_; allowed && allowed())
        return true;
    if (allowed_)
        revoke();
    return false;
}

void PrivateStage::tick()
{
    if (!verified() || paused())
        return;
    if (projection_ == Projection::camera && !cameraAvailable())
        blank();
    if (!peek_ || (!dirty_ && !desk_.countdown))
        return;
    if (remaining() == 0)
        holdTimer(0);
    peek_->setPicture(showFrame());
    dirty_ = false;
}

int PrivateStage::remaining() const
{
    return desk_.countdown ? std::max(int(std::ceil(*desk_.countdown - uptime())), 0) : desk_.heldSeconds;
}

void PrivateStage::holdTimer(int seconds)
{
    desk_.heldSeconds = seconds;
    desk_.countdown.reset();
}

bool PrivateStage::type(const QString& text, bool replace)
{
    if (!safe(text, maxLineGraphemes))
        return false;
    if (desk_.focus == "notes") {
        const auto notes = replace ? text : desk_.notes + text;
        if (!safe(notes, maxNotesGraphemes))
            return false;
        desk_.notes = notes;
        return true;
    }
    if (!isOneOf(desk_.focus, "queue", "results"))
        return false;
    auto& list = desk_.focus == "queue" ? desk_.queue : desk_.results;
    if (replace)
        list.clear();
    appendLine(list, text);
    return true;
}

PrivateStage::Outcome PrivateStage::useClipboard(const Json& params)
{
    const auto action = params.size() == 1 ? textAt(params, "action") : std::nullopt;
    if (action == "copy" && desk_.focus == "notes" && safe(desk_.notes, maxLineGraphemes))
        desk_.clipboard = desk_.notes;
    else if (action == "clear")
        desk_.clipboard.clear();
    else if (action != "paste" || !type(desk_.clipboard, false))
        return Refusal::invalid;
    return {};
}

Reply PrivateStage::receipt() const
{
    return succeed({
        {"open", open()},
        {"stageId", desk_.stageId},
        {"revision", desk_.revision},
        {"height", desk_.height},
        {"focus", desk_.focus.isEmpty() ? "none" : desk_.focus},
        {"projection", projectionWords.word(projection_)},
        {"previewID", frozen_ ? frozen_->id : QString()},
        {"paused", desk_.paused},
        {"browser", browserWords.word(desk_.browser)},
        {"timerSeconds", remaining()},
        {"slides", desk_.deck.size()},
        {"index", desk_.index},
    });
}

QImage PrivateStage::showFrame() const
{
    const int seconds = remaining();
    auto lines = signalLines();
    lines.prepend(seconds >= 1 ? QString::asprintf("%02d:%02d", seconds / 60, seconds % 60) : "Timer off");
    const auto tool = desk_.browser == Browser::idle
                          ? QString("Slide %1 of %2").arg(desk_.index + 1).arg(desk_.deck.size())
                          : "Page · " + browserWords.word(desk_.browser);
    return PrivateScreenRenderer::dashboard({desk_.frame, desk_.notes, lines.mid(0, maxListLines), desk_.queue,
                                             desk_.results, desk_.transcript, tool, desk_.cursor, desk_.focus},
                                            desk_.height);
}

QString PrivateStage::tree() const
{
    const auto& slide = desk_.deck[desk_.index];
    const QString lines[] = {
        "Private workspace · 1280 × 720 · top left",
        panelList(),
        "Stage · " + slide.title,
        slide.items.join(" / "),
        "Notes · " + desk_.notes,
        "Signals · " + signalLines().join(" / "),
        "Queue · " + desk_.queue.join(" / "),
        "Results · " + desk_.results.join(" / "),
        "Transcript · " + desk_.transcript.join(" / "),
    };
    QString text;
    for (const auto& line : lines) {
        if (text.size() + line.size() > maxTreeUtf16Units)
            return text + "…";
        text += line + '\n';
    }
    return text;
}

} // namespace sollerin
