/*
 * Shows the character editor as a sheet and turns its events into one outcome for the caller. The
 * stage's events arrive in `handle`, which offers an export while the sheet stays open, or saves,
 * resets or gives up through `end`. `end` stores the outcome and closes the sheet, whose
 * completion disposes of the editor before reporting.
 */
#include "Sollerin/avatar/CharacterStudio.h"

#include "platform/core/Text.h"
#include "platform/ui/Kit.h"

#include <QSaveFile>
#include <QVBoxLayout>

namespace sollerin {
namespace {

// Checked before decoding, so an oversized text costs no decoding. It leaves room for the byte
// limit: 20,971,520 bytes take 27,962,028 characters of Base64.
constexpr qsizetype maxExportCharacters = 28'000'000;
constexpr qsizetype maxExportBytes = 20'971'520;
// The magic word and version 2 as a little-endian 32-bit number. The length is given because the
// text contains zero bytes.
constexpr QByteArrayView binaryGltf2Header("glTF\2\0\0\0", 8);

// A sheet ends when it is asked to close. The studio offers no close, but a window manager's key may still ask.
class CloseGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Spontaneous events come from the window system. A close requested by the program itself
        // passes, or the sheet could not end.
        if (event->type() != QEvent::Close || !event->spontaneous())
            return false;
        event->ignore();
        return true;
    }
};

} // namespace

std::optional<QByteArray> CharacterStudio::exportedFile(const Json& event)
{
    const auto text = textAt(event, "data");
    const auto bytes = text && text->size() <= maxExportCharacters ? decodeBase64(*text) : std::nullopt;
    return bytes && bytes->size() <= maxExportBytes && bytes->startsWith(binaryGltf2Header) ? bytes : std::nullopt;
}

CharacterStudio::CharacterStudio(QWidget* parent, LocalHost host, std::function<void(Outcome)> done)
    // Without a title bar, like the other sheets: a window manager may keep a title bar's close button whatever the
    // window asks for.
    : window_(std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::FramelessWindowHint))
    , editor_(host, {.editing = true})
{
    window_->setWindowTitle("Sollerin™ · Customize " + nameOf(host));
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    window_->setMinimumSize(760, 500);
    window_->resize(952, 590);
    auto palette = window_->palette();
    // The window is filled with the border color, and the layout's margin of 1 leaves it showing
    // as a thin frame around the editor.
    palette.setColor(QPalette::Window, ui::color::controlBorder);
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(editor_.view());
    editor_.onEvent = [this](const Json& event) { handle(event); };

    ui::beginSheet(parent, window_.get(), [this, done = std::move(done)](int) {
        editor_.dispose();
        done(Outcome(outcome_));
    });
    // Owned by the window, so the filter is deleted with it.
    window_->installEventFilter(new CloseGuard(window_.get()));
}

CharacterStudio::~CharacterStudio()
{
    // Ends a sheet still open on top of the studio, such as an export dialog or alert.
    if (auto* sheet = ui::attachedSheet(window_.get()))
        ui::endSheet(sheet);
}

void CharacterStudio::handle(const Json& event)
{
    const auto name = textAt(event, "event");
    if (name == "export") {
        // An export is ignored while another sheet is open here.
        if (const auto file = ui::attachedSheet(window_.get()) ? std::nullopt : exportedFile(event))
            offerExport(*file);
    } else if (isOneOf(name, "save", "reset")) {
        const Json* given = objectAt(event, "profile");
        const auto look = given ? std::optional(*given) : std::nullopt;
        // A save without a profile counts as not saved. A reset without one passes none, which
        // removes the current look.
        const bool saved = (look || name == "reset") && AvatarStage::save(look, editor_.host());
        end(saved ? Outcome::saved : Outcome::notSaved);
    } else if (!isOneOf(name, "editor", "demo")) {
        end(name == "failure" ? Outcome::notLoaded : Outcome::cancelled);
    }
}

void CharacterStudio::offerExport(const QByteArray& file)
{
    ui::chooseDestination(
        window_.get(), "Export the local character and rig. Voice, chat, and animation settings stay on this Mac.",
        nameOf(editor_.host()) + ".vrm", lifetime_.guard([this, file](const std::optional<QString>& path) {
            if (!path)
                return;
            // `QSaveFile` replaces the destination only on commit, so a failed or short write
            // leaves an existing file as it was.
            QSaveFile output(*path);
            if (!output.open(QIODevice::WriteOnly) || output.write(file) != file.size() || !output.commit()) {
                auto* alert = new ui::Alert("The character could not be exported.", output.errorString());
                alert->addButton("OK");
                alert->begin(window_.get());
            }
        }));
}

void CharacterStudio::end(Outcome outcome)
{
    // Set before the sheet ends, because its completion reads the outcome.
    outcome_ = outcome;
    ui::endSheet(window_.get());
}

} // namespace sollerin
