#pragma once

#include <QColor>
#include <QFont>

namespace sollerin::ui {

enum class Weight { regular = 400, medium = 500, semibold = 600, bold = 700, heavy = 800 };

// The system font, `size` points to the em. Like all text work it needs a `QGuiApplication`; "offscreen" will do.
QFont font(int size, Weight weight = Weight::regular);
// A font whose digits all have one width, for figures that change in place.
QFont digitFont(int size, Weight weight = Weight::regular);

namespace color {
inline constexpr QColor ink{17, 45, 56};
inline constexpr QColor muted{69, 99, 108};
inline constexpr QColor accent{0, 107, 98};
inline constexpr QColor white{255, 255, 255};
inline constexpr QColor black{0, 0, 0};
inline constexpr QColor clear{0, 0, 0, 0};

inline constexpr QColor label = ink;
inline constexpr QColor secondaryLabel = muted;
inline constexpr QColor disabledLabel{140, 158, 162};
inline constexpr QColor window{244, 248, 247};
inline constexpr QColor separator{208, 220, 217};
inline constexpr QColor controlBorder{190, 205, 202};
inline constexpr QColor focusRing{38, 166, 154};

inline constexpr QColor red{200, 40, 52};
inline constexpr QColor orange{204, 108, 0};
inline constexpr QColor yellow{232, 176, 20};
inline constexpr QColor green{28, 140, 78};
inline constexpr QColor teal{0, 128, 128};
inline constexpr QColor blue{28, 108, 208};
inline constexpr QColor gray{128, 142, 146};
} // namespace color

QColor withAlpha(QColor color, double alpha);
// `from` moved towards `to` by `share`, 0 to 1.
QColor blend(const QColor& from, const QColor& to, double share);

// Gives the application its one light look, whatever the desktop's. The first `Window` calls it.
void applyTheme();

} // namespace sollerin::ui
