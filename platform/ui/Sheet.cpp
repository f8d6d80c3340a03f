/*
 * Shows windows as sheets over a parent, and builds alerts and file dialogs on top of that.
 * `beginSheet` creates an `Attachment`, which dims the parent, places the sheet and watches the
 * events of both windows. `endSheet` removes it, hides the sheet and then runs the completion with
 * the response. Alert buttons and Qt's file dialogs both finish through `endSheet`, and their
 * completions schedule the window's deletion. The list of attachments is shared by all these
 * functions, which find a sheet's state by searching it.
 */
#include "platform/ui/Sheet.h"

#include "platform/ui/Drawing.h"
#include "platform/ui/Label.h"

#include <QFileDialog>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace sollerin::ui {
namespace {

// Ties one sheet to its parent without making either own the other. It dims the parent and keeps the sheet over it.
class Attachment : public QObject {
public:
    static inline QList<Attachment*> all;

    // As a child of the sheet, the attachment is deleted with it at the latest. Without a parent
    // window it only tracks the sheet and its completion.
    Attachment(QWidget* parentWindow, QWidget* sheetWindow, SheetCompletion done)
        : QObject(sheetWindow)
        , host(parentWindow)
        , sheet(sheetWindow)
        , completion(std::move(done))
    {
        all << this;
        sheet->installEventFilter(this);
        if (!host)
            return;
        host->installEventFilter(this);
        // The parent is gone, so the sheet is hidden and the completion is dropped without a call.
        connect(host, &QObject::destroyed, this, [this] {
            sheet->hide();
            delete this;
        });
        auto* veil = panel(withAlpha(color::ink, 0.3), 0);
        veil->setParent(host);
        veil->setGeometry(host->rect());
        veil->show();
        veil_ = veil;
    }

    ~Attachment() override
    {
        all.removeOne(this);
        // The veil is the parent's child and may have been deleted with it; the `QPointer` is then
        // null.
        delete veil_;
    }

    void show()
    {
        if (host) {
            // Forces the native window into being, since `windowHandle` is null before that.
            sheet->winId();
            sheet->windowHandle()->setTransientParent(host->windowHandle());
            follow();
        }
        sheet->show();
        sheet->raise();
        sheet->activateWindow();
    }

    QPointer<QWidget> host;
    QWidget* sheet;
    SheetCompletion completion;

private:
    void follow()
    {
        const auto area = host->screen()->availableGeometry();
        auto corner = host->geometry().center() - sheet->rect().center();
        // The inner bound keeps the far edge on the screen and the outer one the near edge, which
        // wins if the sheet is too large. On an area 1920 wide, a sheet of 600 goes no further
        // right than 1320.
        corner.setX(std::max(area.x(), std::min(corner.x(), area.x() + area.width() - sheet->width())));
        corner.setY(std::max(area.y(), std::min(corner.y(), area.y() + area.height() - sheet->height())));
        sheet->move(corner);
    }

    // A hide by the program takes the sheet along, but one from the window system, such as
    // minimizing, does not. The show is queued because the parent is not yet fully on screen when
    // its event arrives, and it may be hidden again by then.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (watched == sheet && type == QEvent::Close)
            dismiss(event);
        else if (host && (type == QEvent::Resize || (watched == host && type == QEvent::Move)))
            follow();
        else if (watched == host && type == QEvent::Hide && !event->spontaneous())
            sheet->hide();
        else if (watched == host && type == QEvent::Show)
            QMetaObject::invokeMethod(
                this, [this] { host->isVisible() ? show() : void(); }, Qt::QueuedConnection);
        // Swallows a close that `dismiss` refused. Only locals and the event are used here, as
        // `endSheet` may already have deleted this object.
        return type == QEvent::Close && !event->isAccepted();
    }

    // The window manager's close counts as the sheet's own way out, so that its owner hears of it.
    void dismiss(QEvent* event)
    {
        // A `QDialog` turns its close into a `finished` signal, which `beginFileSheet` connects to
        // `endSheet`.
        if (dynamic_cast<QDialog*>(sheet))
            return;
        auto* escape = event->spontaneous() ? buttonForKey(sheet, Qt::Key_Escape) : nullptr;
        if (!escape)
            return endSheet(sheet);
        // The sheet stays open until the button's own action ends it.
        event->ignore();
        escape->click();
    }

    QPointer<QWidget> veil_;
};

Attachment* attachmentOf(const QWidget* sheet)
{
    const auto found = std::ranges::find(Attachment::all, sheet, &Attachment::sheet);
    return found == Attachment::all.end() ? nullptr : *found;
}

} // namespace

void beginSheet(QWidget* parent, QWidget* sheet, SheetCompletion completion)
{
    // A sheet that is already attached keeps its first completion; the new one is dropped.
    if (attachmentOf(sheet))
        return;
    auto* window = dynamic_cast<Window*>(sheet);
    if (window) {
        window->fitToScreen();
        window->center();
    }
    if (window && parent) {
        window->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        window->content()->setBorder(color::controlBorder);
    }
    sheet->setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);

    auto* attachment = new Attachment(parent ? parent->window() : nullptr, sheet, std::move(completion));
    // Under a hidden parent the sheet waits for the parent's show event.
    if (!parent || parent->isVisible())
        attachment->show();
}

void endSheet(QWidget* sheet, int response)
{
    auto* attachment = attachmentOf(sheet);
    if (!attachment)
        return;
    // Taken out before the attachment is deleted. A second `endSheet` then finds nothing and
    // returns, so the completion runs at most once.
    const auto completion = std::move(attachment->completion);
    const QPointer host = attachment->host;
    // Read before hiding, which takes the activation away. The parent is activated only if the
    // sheet had the keyboard, so focus isn't pulled from another window.
    const bool hadKeyboard = sheet->isActiveWindow();
    delete attachment;

    sheet->hide();
    if (host && hadKeyboard)
        host->activateWindow();
    if (completion)
        completion(response);
}

QWidget* attachedSheet(const QWidget* parent)
{
    for (const auto* attachment : std::as_const(Attachment::all)) {
        // Sheets without a parent have a null host, which a null `parent` would otherwise match.
        // Hosts are top-level windows, so a widget inside one finds nothing.
        if (parent && attachment->host == parent)
            return attachment->sheet;
    }
    return nullptr;
}

QWidget* sheetParent(const QWidget* sheet)
{
    const auto* attachment = attachmentOf(sheet);
    return attachment ? attachment->host.data() : nullptr;
}

Alert::Alert(const QString& message, const QString& information)
    : Window(message, {420, 160}, {.origin = Origin::topLeft})
    , message_(message)
    , information_(information)
{
}

// The response is the button's index in order of adding. "Cancel" takes Escape even when it comes
// first, and then no button gets Return. The empty frame is filled in by `layOutContent`.
Button* Alert::addButton(const QString& title)
{
    const int index = int(buttons_.size());
    auto* added = add(new Button(title, [this, index] { endSheet(this, index); }), {});
    if (title == "Cancel")
        added->setKeyEquivalent(Qt::Key_Escape);
    else if (index == 0)
        added->setKeyEquivalent(Qt::Key_Return);
    buttons_ << added;
    return added;
}

void Alert::setAccessory(QWidget* accessory)
{
    accessory_ = add(accessory, frameOf(accessory));
}

CheckBox* Alert::addSuppression(const QString& title)
{
    return suppression_ = add(new CheckBox(title), {});
}

// Stacks the parts from the top and sizes the window to them. Each run adds new labels, so it must
// run once per alert.
void Alert::layOutContent()
{
    constexpr double margin = 24;
    constexpr double buttonOverhang = 5;
    const auto buttonWidth = [](const Button* each) { return std::max(92.0, std::ceil(each->contentWidth()) + 42); };

    // The button row may reach 5 past the text on either side, so 10 of its width doesn't count.
    // Two buttons of 92 need 174, and the minimum of 372 wins.
    double row = -2 * buttonOverhang;
    for (const auto* each : std::as_const(buttons_))
        row += buttonWidth(each);
    const auto accessorySize = accessory_ ? frameOf(accessory_).size() : QSizeF(0, 0);
    const double width = std::max({372.0, row, accessorySize.width()});

    double y = margin - 2;
    const auto stack = [&](QWidget* widget, QSizeF size, double gap) {
        setFrame(widget, {{margin, y}, size});
        y += size.height() + gap;
    };
    const auto stackText = [&](const QString& text, const QFont& font, const QColor& ink, double gap) {
        if (!text.isEmpty())
            stack(add(new Label(text, font, ink), {}), {width, std::ceil(textHeight(text, font, width)) + 2}, gap);
    };
    stackText(message_, ui::font(16, Weight::semibold), color::label, 8);
    stackText(information_, ui::font(13), color::secondaryLabel, 14);
    if (accessory_)
        stack(accessory_, accessorySize, 10);
    if (suppression_)
        stack(suppression_, {width, 24}, 8);

    // Buttons go from right to left, the first one rightmost. At a width of 372 the row ends at
    // 401, and a first button of 92 starts at 309.
    double right = margin + width + buttonOverhang;
    for (auto* each : std::as_const(buttons_)) {
        right -= buttonWidth(each);
        setFrame(each, {right, y, buttonWidth(each), 37});
    }
    setContentSize({width + 2 * margin, y + 37 + margin - 6});
}

void Alert::begin(QWidget* parent, SheetCompletion completion)
{
    if (buttons_.isEmpty())
        addButton("OK");
    layOutContent();
    // If the parent window dies, the completion below never runs, so the alert needs this second
    // way to be deleted.
    if (parent)
        connect(parent, &QObject::destroyed, this, &QObject::deleteLater);
    beginSheet(parent, this, [this, completion = std::move(completion)](int response) {
        // Deletion waits for the event loop, so the alert and its check box can still be read in
        // `completion`.
        deleteLater();
        if (completion)
            completion(response);
    });
}

// Ties a file dialog to the sheet mechanism and turns its result into a path, or `nullopt` when
// the user cancels. `completion` is called unchecked and must not be empty.
static QWidget* beginFileSheet(QWidget* parent, QFileDialog* dialog,
                               std::function<void(std::optional<QString>)> completion)
{
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    dialog->resize(720, 460);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog](int result) { endSheet(dialog, result); });
    beginSheet(parent, dialog, [dialog, completion = std::move(completion)](int response) {
        dialog->deleteLater();
        const auto paths = response == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
        completion(paths.isEmpty() ? std::nullopt : std::optional(paths.first()));
    });
    return dialog;
}

QWidget* chooseFile(QWidget* parent, const QString& message, const QString& filter,
                    std::function<void(std::optional<QString>)> completion)
{
    auto* dialog = new QFileDialog(nullptr, message, QDir::homePath(), filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // A chosen link is returned as the link itself, and the dialog offers no changes to the files
    // it lists.
    dialog->setOptions(QFileDialog::DontResolveSymlinks | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    return beginFileSheet(parent, dialog, std::move(completion));
}

QWidget* chooseDestination(QWidget* parent, const QString& message, const QString& name,
                           std::function<void(std::optional<QString>)> completion)
{
    auto* dialog = new QFileDialog(nullptr, message, QDir::homePath());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Overwrite confirmation is not switched off, so Qt asks before an existing file is accepted.
    dialog->setOptions(QFileDialog::DontUseNativeDialog);
    dialog->selectFile(name);
    return beginFileSheet(parent, dialog, std::move(completion));
}

} // namespace sollerin::ui
