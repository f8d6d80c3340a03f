#pragma once

#include "platform/core/Json.h"
#include "platform/ui/Forward.h"
#include "platform/ui/View.h"

namespace sollerin {

// The user's choices before the native bridge joins a meeting: the recording rule, the consents and the answer limit.
// Changing a rule or the limit asks for the consents again.
class JoinChoices : public ui::View {
public:
    struct Offer {
        // Recording by others may be allowed.
        bool allowChoice = false;
        // A listen-only meeting with other participants.
        bool group = false;
        std::optional<int> maxTurns;
    };

    JoinChoices(const QSizeF& size, const Offer& offer);

    std::function<void()> changed;

    // The "join" line for the bridge; none until every consent is given.
    std::optional<Json> request() const;
    // Works the controls as a user would, for the headless window check, and leaves the consents given.
    bool checkSelection();

private:
    void addDescription();
    void addAnswerLimit();
    void selectRecording();
    QString explanationText() const;
    std::optional<QString> requested(const char* key) const;
    bool consentsAreAskedInTurn();

    const Offer offer_;
    ui::Segmented* recording_ = nullptr;
    ui::Label* explanation_ = nullptr;
    ui::CheckBox* chat_ = nullptr;
    // Only in a group, and only with an answer limit.
    ui::CheckBox* participants_ = nullptr;
    ui::PopUp* answerCount_ = nullptr;
};

} // namespace sollerin
