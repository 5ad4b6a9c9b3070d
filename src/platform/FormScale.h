// SPDX-License-Identifier: GPL-3.0-or-later
// Forms laid out in pixels for a 9-point font, enlarged as a whole for a larger desktop font.
#pragma once

#include <QFont>

class QWidget;

namespace platform {

// The point size the forms' pixel positions were laid out for.
inline constexpr double kLayoutPointSize = 9.0;

// How much a form laid out for a 9-point font is enlarged for the desktop font: its point size
// over 9, a font sized in pixels first converted to points at the screen's logical DPI. Exactly
// 1.0 for a 9-point font, and for a font whose size cannot be told.
double FormScaleFactor(const QFont& desktopFont, double logicalDpi);

// FormScaleFactor of the application font at the primary screen's logical DPI.
double DesktopFormScaleFactor();

// Scales a form as built from its description by factor: the positions and sizes of its
// components (edges rounded, so that neighbours stay apart and children inside their parent),
// the fonts set on them, the buttons' picture sizes, and the form's own size and minimum size.
// Components placed by a layout are left to it. The form's first state is remembered, so calling
// this again with another factor starts from that state, not from the last scaling.
void ScaleForm(QWidget* form, double factor);

// The factor the form was last scaled by (1.0 before any scaling).
double FormScale(const QWidget* form);

}  // namespace platform
