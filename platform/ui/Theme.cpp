/*
 * Sets up one fixed look for the whole application and makes the fonts and colours that go with
 * it. `applyTheme` puts the Fusion style, a palette, default fonts and a style sheet on the
 * `QApplication`, then adds an event filter that takes over tooltips. The look is global state,
 * set once; the font and colour helpers only compute values and do not depend on it.
 */
#include "platform/ui/Theme.h"

#include "platform/ui/AccessibleToggle.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

namespace sollerin::ui {
namespace {

// Families are tried in order, and a glyph missing from one is looked for in the next.
QFont makeFont(const QStringList& families, int size, Weight weight)
{
    QFont result;
    result.setFamilies(families);
    // Pixels, not points, so the size does not change with the screen's reported DPI.
    result.setPixelSize(size);
    // The cast works because the values of `Weight` are on Qt's own scale, where 400 is normal and
    // 700 is bold.
    result.setWeight(QFont::Weight(weight));
    // Unhinted metrics scale linearly, so text keeps its line breaks in a scaled window or frame.
    result.setHintingPreference(QFont::PreferNoHinting);
    result.setStyleStrategy(QFont::NoSubpixelAntialias);
    return result;
}

// Qt guesses whether a tooltip is HTML. Ours can hold names from outside, so they are always shown as plain text.
class PlainToolTips : public QObject {
public:
    using QObject::QObject;

    // Installed on the application, so it sees the events of every object in the main thread and
    // must return early for nearly all of them.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Leaves the event to the widget, which may have tooltips for its single items, or to a
        // parent.
        if (widget->toolTip().isEmpty())
            return false;
        // The paragraph tag makes Qt read the text as HTML every time, and the escaping turns
        // markup inside it into plain characters: "<b>x</b>" appears with its tags. `pre-wrap`
        // keeps line breaks and repeated spaces.
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                           "<p style='white-space:pre-wrap'>" + widget->toolTip().toHtmlEscaped() + "</p>", widget);
        // Stops the widget's own handling, which would show the unescaped text.
        return true;
    }
};

// Several values repeat colours of Theme.h, such as #006b62 for `accent` and #becdca for
// `controlBorder`, so change both together. Of two equally specific rules the later one wins, so
// the padding of `QPlainTextEdit` must stay below the rule it shares with `QLineEdit`.
constexpr auto styleSheet = R"(
QToolTip { background: #112d38; color: white; border: none; padding: 5px 7px; }
QMenuBar { background: #e6eeec; border-bottom: 1px solid #d0dcd9; padding: 2px 8px; }
QMenuBar::item { padding: 3px 10px; border-radius: 5px; background: transparent; }
QMenuBar::item:selected { background: #cfdfdb; }
QMenu { background: white; border: 1px solid #becdca; padding: 5px; }
QMenu::item { padding: 5px 24px 5px 14px; border-radius: 5px; }
QMenu::item:selected { background: #006b62; color: white; }
QMenu::item:disabled { color: #8c9ea2; }
QMenu::separator { height: 1px; background: #dde6e4; margin: 5px 8px; }
QComboBox { combobox-popup: 0; }
QComboBox QAbstractItemView { background: white; border: 1px solid #becdca; padding: 4px; outline: none; }
QComboBox QAbstractItemView::item { min-height: 26px; padding: 0 6px; border-radius: 5px; }
QComboBox QAbstractItemView::item:selected { background: #006b62; color: white; }
QComboBox QAbstractItemView::item:disabled { color: #8c9ea2; }
QLineEdit, QPlainTextEdit { background: white; border: 1px solid #becdca; border-radius: 6px; padding: 0 5px; }
QPlainTextEdit { padding: 2px; }
QLineEdit:focus, QPlainTextEdit:focus { border-color: #26a69a; }
QLineEdit:disabled, QPlainTextEdit:disabled { background: #eef3f2; border-color: #d8e2e0; }
QScrollBar { background: transparent; }
QScrollBar:vertical { width: 10px; }
QScrollBar:horizontal { height: 10px; }
QScrollBar::handle { background: #b4c5c2; border-radius: 3px; margin: 2px; min-width: 6px; min-height: 6px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)";

QPalette lightPalette()
{
    QPalette palette(color::white, color::window);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, color::label);
        // Must follow the line above, which sets the role for all groups, the disabled one
        // included.
        palette.setColor(QPalette::Disabled, role, color::disabledLabel);
    }
    palette.setColor(QPalette::Base, color::white);
    palette.setColor(QPalette::Highlight, color::accent);
    palette.setColor(QPalette::HighlightedText, color::white);
    palette.setColor(QPalette::PlaceholderText, color::disabledLabel);
    return palette;
}

} // namespace

QFont font(int size, Weight weight)
{
    return makeFont({"Inter", "Noto Sans", "Noto Color Emoji"}, size, weight);
}

QFont digitFont(int size, Weight weight)
{
    return makeFont({"Noto Sans", "Inter"}, size, weight);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor blend(const QColor& from, const QColor& to, double share)
{
    // Rounds to the nearest step: from 0 to 255 with a share of 0.25 is 63.75, so 64. Alpha is
    // mixed the same way.
    const auto mix = [share](int a, int b) { return qRound(a + (b - a) * share); };
    return {mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
            mix(from.alpha(), to.alpha())};
}

void applyTheme()
{
    // The style sheet doubles as the mark that the theme is in place, so later calls do nothing
    // and no second event filter is added.
    if (!qApp->styleSheet().isEmpty())
        return;
    // Without this the style sheet puts back a widget's first font whenever its window is remade as a sheet.
    QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    QApplication::setStyle("Fusion");
    QApplication::setPalette(lightPalette());
    QApplication::setFont(font(13));
    QToolTip::setFont(font(12));
    qApp->setStyleSheet(styleSheet);
    qApp->installEventFilter(new PlainToolTips(qApp));
    makeTogglesAccessible();
}

} // namespace sollerin::ui
