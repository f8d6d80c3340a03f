#pragma once

#include "Sollerin/common/Reply.h"
#include "Sollerin/devices/HandoverAttention.h"
#include "platform/ui/Forward.h"

namespace sollerin {

class Defaults;

// The user's acknowledgement that the meeting SDK may be preferred when it is eligible, and the sheet in which it is
// given. Saving it joins nothing and grants nothing. Main thread.
class SDKPreference {
public:
    struct Situation {
        // The meeting-SDK bridge is there.
        bool installed = false;
        // A sheet would disturb nothing.
        bool idle = false;
    };

    SDKPreference(ui::Window* window, Defaults& defaults);
    ~SDKPreference();

    bool acknowledged() const { return acknowledgedAt() > 0; }
    bool reviewing() const { return sheet_ != nullptr; }
    std::int64_t revision() const { return revision_; }

    // "sdk_policy": "status", "review" and "withdraw".
    Reply dispatch(const Json& params, const Situation& situation);
    // Closes an open sheet without saving.
    void cancelReview();

private:
    std::int64_t acknowledgedAt() const;
    Reply review(const Situation& situation);
    Reply withdraw(const Situation& situation);
    Reply status(const Situation& situation) const;

    void showSheet();
    void accept();
    void clear();

    QPointer<ui::Window> window_;
    Defaults& defaults_;
    std::int64_t revision_ = 1;
    std::unique_ptr<ui::Window> sheet_;
    HandoverAttention attention_;
};

} // namespace sollerin
