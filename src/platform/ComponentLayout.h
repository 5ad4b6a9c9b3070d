// SPDX-License-Identifier: GPL-3.0-or-later
// Component geometry in the layouts' terms: Left/Bottom from the parent's lower-left corner.
#pragma once

class QWidget;

namespace platform {

// Left and Bottom of a component inside its parent's client area (vertical axis up).
int componentLeft(const QWidget* w);
int componentBottom(const QWidget* w);

// Records, for every component below root, its current distance from its parent's lower edge.
void recordAnchors(QWidget* root);
// Re-places the direct children of container after it changed size: a component aligned
// "Client" fills it, "CenterX" is centred horizontally, every other keeps Left and Bottom.
void layoutChildren(QWidget* container);

}  // namespace platform
