// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' own colours on the desktop's palette.
#include "Colours.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// y to the power 2.4 for y in (0, 1]: y² times the fifth root of y², the root by Newton's method,
// which falls towards it from 1 and stops where it falls no further. Done here, not by pow():
// pow's code and tables are the only part of the maths library the program would otherwise keep
// in memory (about 240 kB), for a few colours worked out at the start.
double PowerTwoPointFour(double y) {
  const double square = y * y;
  double root = 1.0;
  for (int step = 0; step < 100; ++step) {
    const double next = (4.0 * root + square / (root * root * root * root)) / 5.0;
    if (!(next < root)) break;
    root = next;
  }
  return square * root;
}

double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : PowerTwoPointFour((channel + 0.055) / 1.055);
}

double Luminance(const QColor& c) {
  const QColor rgb = c.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}
}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkPalette(const QPalette& palette) {
  return Luminance(palette.color(QPalette::Window)) < Luminance(palette.color(QPalette::WindowText));
}

QColor BackgroundOn(const QColor& c, QPalette::ColorRole role, const QPalette& palette) {
  if (!c.isValid() || !IsDarkPalette(palette)) return c;
  return palette.color(role);
}

QColor TextOn(const QColor& c, const QColor& background, const QPalette& palette) {
  if (!c.isValid() || !IsDarkPalette(palette) || ContrastRatio(c, background) >= kReadableContrast) return c;
  // Lighter in steps, the hue and saturation kept: a red reading stays a red, only lighter.
  const QColor hsl = c.toHsl();
  for (int lightness = hsl.lightness(); lightness <= 255; lightness += 4) {
    const QColor lighter = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness);
    if (ContrastRatio(lighter, background) >= kReadableContrast) return lighter;
  }
  return palette.color(QPalette::WindowText);
}

QColor TextOverFill(const QColor& fill) {
  return ContrastRatio(Qt::black, fill) >= ContrastRatio(Qt::white, fill) ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace platform
