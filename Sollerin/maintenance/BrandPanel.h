#pragma once

#include "Sollerin/video/Brand.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Window.h"

namespace sollerin {

// A ring, for the example that the panel opens with.
const QByteArray& samplePNG();

// The private window in which a name and a logo are tried on a preview of the camera frame. It holds the draft;
// nothing reaches the video from here.
class BrandPanel : public ui::Window {
public:
    struct State {
        bool picking;
        bool hasSavedBrand;
        bool savedBrandShown;
    };

    BrandPanel();

    ui::Action pickLogo;
    ui::Action applyDraft;
    ui::Action toggle;

    // Null clears the draft.
    void edit(std::shared_ptr<const Brand> brand);
    void setError(const QString& sentence);
    void refresh(const State& state);

    QString name() const;
    // Null while the name is refused or the logo is still the example.
    std::shared_ptr<const Brand> finishedDraft() const;

private:
    void nameChanged();
    void renderPreview();

    ui::ImageView* previewImage_;
    ui::TextField* field_;
    ui::Label* details_;
    ui::Button* choose_;
    ui::Button* use_;
    ui::Button* publish_;

    State state_{};
    std::shared_ptr<const Brand> draft_;
    // Kept while the name is being typed, when there may be no draft.
    QByteArray draftPNG_;
    QString error_;
};

} // namespace sollerin
