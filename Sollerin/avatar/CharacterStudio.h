#pragma once

#include "Sollerin/avatar/AvatarStage.h"

namespace sollerin {

// The character editor as a sheet: it stores the look that the page saves, and writes the file that it exports. Only
// the page can end it. Main thread.
class CharacterStudio {
public:
    enum class Outcome { cancelled, saved, notSaved, notLoaded };

    // The bytes of an "export" event, if they are a binary glTF 2 file within the limits.
    static std::optional<QByteArray> exportedFile(const Json& event);

    // `done` comes once, after the sheet has ended, and may destroy the studio.
    CharacterStudio(QWidget* parent, LocalHost host, std::function<void(Outcome)> done);
    ~CharacterStudio();

    AvatarStage& editor() { return editor_; }

private:
    void handle(const Json& event);
    void offerExport(const QByteArray& file);
    void end(Outcome outcome);

    // First, because it is the parent of the editor's view.
    std::unique_ptr<QWidget> window_;
    AvatarStage editor_;
    Outcome outcome_ = Outcome::cancelled;
    Lifetime lifetime_;
};

} // namespace sollerin
