#pragma once

#include "Sollerin/conversation/PersonalChatSettings.h"
#include "Sollerin/voices/ConversationPreset.h"
#include "Sollerin/voices/HostProfile.h"
#include "platform/ui/Forward.h"
#include "platform/ui/View.h"

namespace sollerin {

// The controls of the voice and quality sheet. It reads the current settings and writes none. Main thread.
class QualityForm : public ui::View {
public:
    struct Host {
        LocalHost host;
        std::optional<SystemVoice> systemVoice;
        // A profile owns its voice and style, so with one the form offers neither.
        std::optional<HostProfile> profile;
        bool animated;
    };

    QualityForm(const Host& host, const PersonalChatSettings& chat);

    // None while a list has no selection.
    std::optional<ConversationPreset> preset() const;
    PersonalChatSettings::Choice chatChoice() const;
    bool reviewAll() const;
    bool savesFavorite() const;

private:
    void addLists();
    void addEngines();
    void addOptions(const PersonalChatSettings& chat);
    void addFavorite();
    void load(const ConversationPreset& preset);

    Host host_;
    ui::PopUp* engine_ = nullptr;
    ui::PopUp* quality_ = nullptr;
    ui::PopUp* response_ = nullptr;
    ui::CheckBox* early_ = nullptr;
    ui::CheckBox* ongoing_ = nullptr;
    ui::CheckBox* natural_ = nullptr;
    ui::CheckBox* keepListening_ = nullptr;
    ui::CheckBox* drafts_ = nullptr;
    ui::CheckBox* review_ = nullptr;
    ui::CheckBox* favorite_ = nullptr;
    ui::Label* style_ = nullptr;
};

} // namespace sollerin
