// SPDX-License-Identifier: GPL-3.0-or-later
// The program's message boxes: standard error box, simple message, alarm warning, fatal error.
#pragma once

#include <QString>
#include <functional>

namespace platform {

enum class BoxKind {
  Error,    // the standard error box for errors raised in event handlers
  Message,  // the simple message box (one OK button)
  Warning,  // warning icon, OK and Cancel
  Fatal,    // "Exception occured": an error nothing caught; the program ends after it
};

enum class BoxResult { Ok, Cancel };

// Shows a modal box on the GUI thread and returns when the user closes it.
BoxResult showBox(BoxKind kind, const QString& title, const QString& text);

// Opens the alarm's warning box (title, text, OK and Cancel) on the GUI thread and returns at
// once; closed runs there when the user closes it. A box still open when the application
// quits is destroyed without closed being run.
void openWarningBox(const QString& title, const QString& text, std::function<void(BoxResult)> closed);

// The standard error box: the error's text and where it occurred.
void showErrorBox(const QString& text, const QString& where);
// The simple message box.
void showMessage(const QString& text);
// The "Exception occured" box for errors nothing caught.
void showFatalBox(const QString& message);

// Tests replace the real boxes with a recorder; an empty hook restores them.
using BoxHook = std::function<BoxResult(BoxKind, const QString& title, const QString& text)>;
void setBoxHook(BoxHook hook);

}  // namespace platform
