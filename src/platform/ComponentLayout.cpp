// SPDX-License-Identifier: GPL-3.0-or-later
// Component geometry in the layouts' terms: Left/Bottom from the parent's lower-left corner.
#include "ComponentLayout.h"

#include <QVariant>
#include <QWidget>

namespace platform {

namespace {
constexpr const char* kAnchorBottom = "_anchorBottom";
}

int componentLeft(const QWidget* w) { return w->x(); }

// Measured from the parent's lower edge: with a parent 300 high, a child at y 250 that is 20 high
// gives 30; without a parent the height counts as 0.
int componentBottom(const QWidget* w) {
  const QWidget* parent = w->parentWidget();
  const int parentHeight = parent ? parent->height() : 0;
  return parentHeight - w->y() - w->height();
}

// Separate windows are skipped; grandchildren are recorded through the recursion.
void recordAnchors(QWidget* root) {
  for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow()) continue;
    child->setProperty(kAnchorBottom, componentBottom(child));
    recordAnchors(child);
  }
}

void layoutChildren(QWidget* container) {
  for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow()) continue;
    const QString align = child->property("Align").toString();
    // Handled before the anchor lookup, so a "Client" child fills the container even without a
    // recorded anchor.
    if (align == QLatin1String("Client")) {
      child->setGeometry(container->rect());
      continue;
    }
    const QVariant anchor = child->property(kAnchorBottom);
    // A child with no recorded anchor keeps its position.
    if (!anchor.isValid()) continue;
    int x = child->x();
    if (align == QLatin1String("CenterX")) x = (container->width() - child->width()) / 2;
    // Keeps the recorded bottom distance: with anchor 30 and height 20, a container grown to 400
    // gives y 350.
    const int y = container->height() - anchor.toInt() - child->height();
    child->move(x, y);
  }
}

}  // namespace platform
