#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/View.h"

#include <optional>

namespace sollerin {

// One private transcript clip, in which the user selects the exact words that may go to the paired chat.
class ExcerptReview : public ui::View {
public:
    ExcerptReview(const QSizeF& size, QString id, const QString& text);

    std::function<void()> changed;
    std::function<void()> onDiscard;

    const QString& id() const { return id_; }
    // The selected words without the blanks around them.
    std::optional<QString> selection() const;
    // Selects the first place where the clip has these words.
    void select(const QString& words);
    // Drops the clip's text and the callbacks at once, since the view itself is deleted only later.
    void forget();

private:
    void selectionChanged();

    const QString id_;
    ui::TextView* body_;
    ui::Label* counter_;
};

} // namespace sollerin
