// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' own colours on the desktop's palette: kept as they are on a light palette; on a
// dark one, backgrounds give way to the palette's and texts are made light enough to read.
#pragma once

#include <QColor>
#include <QPalette>

namespace platform {

// The contrast ratio of two colours (1 to 21), as the web's accessibility rules define it.
double ContrastRatio(const QColor& a, const QColor& b);

// A dark palette: its window background darker than its window text.
bool IsDarkPalette(const QPalette& palette);

// The contrast a text keeps against its background on a dark palette.
inline constexpr double kReadableContrast = 4.5;

// The background to fill with: the window's own colour c on a light palette; on a dark one the
// palette's colour of the same role.
QColor BackgroundOn(const QColor& c, QPalette::ColorRole role, const QPalette& palette);

// The colour to write text of colour c in over background: c on a light palette, or on a dark
// one when it reads already; otherwise c made lighter, its hue kept, until it reads
// (kReadableContrast), or the palette's text colour when no lighter shade does.
QColor TextOn(const QColor& c, const QColor& background, const QPalette& palette);

// Text over a filled colour (a bar's fill) on a dark palette: black or white, whichever reads
// better on it.
QColor TextOverFill(const QColor& fill);

}  // namespace platform
