// SPDX-License-Identifier: GPL-3.0-or-later
// Forms laid out in pixels for a 9-point font, enlarged as a whole for a larger desktop font.
#include "FormScale.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <cmath>

#include "ComponentLayout.h"

namespace platform {

namespace {

// What a widget was before the first scaling, kept on the widget itself.
constexpr const char* kLaidOutGeometry = "_laidOutGeometry";
constexpr const char* kLaidOutFont = "_laidOutFont";
constexpr const char* kLaidOutIconSize = "_laidOutIconSize";
constexpr const char* kLaidOutMinimum = "_laidOutMinimumSize";
constexpr const char* kScale = "_formScale";

int scaled(int pixels, double factor) { return static_cast<int>(std::lround(pixels * factor)); }

QSize scaled(QSize size, double factor) { return {scaled(size.width(), factor), scaled(size.height(), factor)}; }

// The edges are scaled, not the sizes: two components that touch or stand apart at the laid-out
// size do so at every size, and a child inside its parent stays inside.
QRect scaled(const QRect& r, double factor) {
  const int left = scaled(r.left(), factor);
  const int top = scaled(r.top(), factor);
  const int right = scaled(r.left() + r.width(), factor);
  const int bottom = scaled(r.top() + r.height(), factor);
  return {left, top, right - left, bottom - top};
}

QFont scaled(QFont font, double factor) {
  if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() * factor);
  else if (font.pixelSize() > 0)
    font.setPixelSize(std::max(1, scaled(font.pixelSize(), factor)));
  return font;
}

// The value remembered under key, remembering current first when there is none yet.
template <typename T>
T laidOut(QWidget* w, const char* key, const T& current) {
  const QVariant kept = w->property(key);
  if (kept.isValid()) return kept.value<T>();
  w->setProperty(key, QVariant::fromValue(current));
  return current;
}

bool placedByLayout(const QWidget* w) {
  const QWidget* parent = w->parentWidget();
  return parent != nullptr && parent->layout() != nullptr && parent->layout()->indexOf(w) >= 0;
}

void scaleOwnProperties(QWidget* w, double factor) {
  if (w->testAttribute(Qt::WA_SetFont)) w->setFont(scaled(laidOut(w, kLaidOutFont, w->font()), factor));
  if (auto* button = qobject_cast<QAbstractButton*>(w))
    button->setIconSize(scaled(laidOut(w, kLaidOutIconSize, button->iconSize()), factor));
  const QSize minimum = laidOut(w, kLaidOutMinimum, w->minimumSize());
  if (!minimum.isEmpty()) w->setMinimumSize(scaled(minimum, factor));
}

// The children of parent, whose upper-left corner lies at laidOutOrigin in the form as laid out
// and at scaledOrigin in the scaled form. Each component's edges are scaled in the coordinates
// of the form, then taken back into its parent's: a child flush with its parent's edge stays
// flush, and none sticks out.
void scaleComponents(QWidget* parent, QPoint laidOutOrigin, QPoint scaledOrigin, double factor) {
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow()) continue;
    scaleOwnProperties(child, factor);
    if (placedByLayout(child)) {
      // Its own children are placed from its corner wherever the layout puts it.
      scaleComponents(child, QPoint(0, 0), QPoint(0, 0), factor);
      continue;
    }
    const QRect inForm = laidOut(child, kLaidOutGeometry, child->geometry()).translated(laidOutOrigin);
    const QRect scaledInForm = scaled(inForm, factor);
    child->setGeometry(scaledInForm.translated(-scaledOrigin));
    scaleComponents(child, inForm.topLeft(), scaledInForm.topLeft(), factor);
  }
}

}  // namespace

double FormScaleFactor(const QFont& desktopFont, double logicalDpi) {
  double points = desktopFont.pointSizeF();
  if (points <= 0 && desktopFont.pixelSize() > 0 && logicalDpi > 0) points = desktopFont.pixelSize() * 72.0 / logicalDpi;
  if (points <= 0) return 1.0;
  return points / kLayoutPointSize;
}

double DesktopFormScaleFactor() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  return FormScaleFactor(QGuiApplication::font(), dpi);
}

void ScaleForm(QWidget* form, double factor) {
  // A form never scaled stays exactly as built at 1.0: nothing is touched.
  if (factor <= 0 || factor == FormScale(form)) return;
  const QSize size = laidOut(form, kLaidOutGeometry, form->geometry()).size();
  scaleOwnProperties(form, factor);
  scaleComponents(form, QPoint(0, 0), QPoint(0, 0), factor);
  form->resize(scaled(size, factor));
  form->setProperty(kScale, factor);
  // Every component keeps its new distance from its parent's lower edge from now on.
  recordAnchors(form);
  layoutChildren(form);
}

double FormScale(const QWidget* form) {
  const QVariant kept = form->property(kScale);
  return kept.isValid() ? kept.toDouble() : 1.0;
}

}  // namespace platform
