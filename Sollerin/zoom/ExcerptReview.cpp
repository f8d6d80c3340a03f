/*
 * Shows a private text read-only and lets the user mark the part to share. Each change of the
 * selection refreshes the counter and notifies changed, after which selection gives the trimmed
 * words. The button notifies onDiscard, and forget detaches both callbacks and empties the text.
 */
#include "Sollerin/zoom/ExcerptReview.h"

#include "platform/core/Lifetime.h"
#include "platform/core/Text.h"
#include "platform/ui/Kit.h"

namespace sollerin {

ExcerptReview::ExcerptReview(const QSizeF& size, QString id, const QString& text)
    : View(size)
    , id_(std::move(id))
{
    add(new ui::Label("Private transcript · On this Mac", ui::font(16, ui::Weight::semibold)), {0, 235, 474, 27});
    body_ = add(new ui::TextView(text, ui::font(16)), {0, 45, 480, 182});
    body_->setReadOnly(true);
    // Must follow setReadOnly, which sets interaction flags of its own.
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body_->document()->setDocumentMargin(10);
    body_->moveCursor(QTextCursor::Start);
    body_->setAccessibleName("Private transcript. Select the exact text to send.");
    add(new ui::Button("Discard & continue", [this] { notify(onDiscard); }), {307, 3, 176, 33});
    counter_ = add(new ui::Label({}, ui::font(13), ui::color::secondaryLabel), {0, 9, 300, 20});

    connect(body_, &QPlainTextEdit::selectionChanged, this, [this] { selectionChanged(); });
    // No signal has come yet, so this call puts the first hint into the counter.
    selectionChanged();
}

std::optional<QString> ExcerptReview::selection() const
{
    // The cursor's text stands U+2029 in for line feeds; a plain-text fragment would also change no-break spaces.
    const auto words = body_->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n').trimmed();
    return words.isEmpty() ? std::nullopt : std::optional(words);
}

void ExcerptReview::select(const QString& words)
{
    // The search runs forward from the cursor, so starting at the top finds the first occurrence.
    // Without a match nothing stays selected.
    body_->moveCursor(QTextCursor::Start);
    body_->find(words, QTextDocument::FindCaseSensitively);
}

void ExcerptReview::forget()
{
    // Cleared before the text, because emptying it can change the selection and would notify
    // changed.
    changed = nullptr;
    onDiscard = nullptr;
    body_->setText({});
}

void ExcerptReview::selectionChanged()
{
    const auto words = selection();
    counter_->setText(words ? QString::number(graphemeCount(*words)) + " characters selected" : "Select text to share");
    notify(changed);
}

} // namespace sollerin
