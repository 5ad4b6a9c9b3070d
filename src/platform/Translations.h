// SPDX-License-Identifier: GPL-3.0-or-later
// The program's texts in the user's language: its own translation and Qt's for the standard
// buttons, chosen by the locale.
#pragma once

#include <QLocale>
#include <QStringList>

namespace platform {

// Installs the translation named "varno_<language>.qm" from the first of folders that has one
// for locale (de_AT falls back to de), and Qt's own "qtbase_<language>.qm" from Qt's folder
// when it is there. English needs none. Returns whether the program's own was found. Call once,
// after the application object exists; the translators live as long as it does.
bool InstallTranslations(const QLocale& locale, const QStringList& folders);

// Numbers in a caption in the locale's form, as the values beside it are shown: "+3.3v:"
// becomes "+3,3v:" where the decimal separator is a comma. Only a '.' between two digits is a
// decimal point.
QString LocaleNumbers(const QString& caption, const QLocale& locale);

// The application object takes the C library's locale from the environment, and with it a
// decimal comma for printf under German. What the program writes for other programs (the
// settings file, --json, /metrics, the history file, the alarm command's arguments and lines)
// is always written with a point: this puts the C library's numbers back to the C locale. Call
// right after the application object is made, before any other thread starts.
void KeepCNumbers();

}  // namespace platform
