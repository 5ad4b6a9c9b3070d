// SPDX-License-Identifier: GPL-3.0-or-later
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <clocale>
#include <memory>

namespace platform {
namespace {

// Loads name_<language>.qm for locale from folder with "_" as the separator, and installs it only
// when loading succeeds; on failure the unique_ptr deletes the translator, so nothing stays
// parented to the application.
bool Install(const QLocale& locale, const QString& name, const QString& folder) {
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  if (!translator->load(locale, name, QStringLiteral("_"), folder)) return false;
  QCoreApplication::installTranslator(translator.release());  // owned by the application object
  return true;
}

}  // namespace

bool InstallTranslations(const QLocale& locale, const QStringList& folders) {
  if (QCoreApplication::instance() == nullptr) return false;
  // Qt's result is ignored; only the program's own translation decides what is returned.
  Install(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  // The first folder that has a matching file wins, and later folders are not tried.
  for (const QString& folder : folders)
    if (Install(locale, QStringLiteral("varno"), folder)) return true;
  return false;
}

void KeepCNumbers() { std::setlocale(LC_NUMERIC, "C"); }

QString LocaleNumbers(const QString& caption, const QLocale& locale) {
  const QString separator = locale.decimalPoint();
  if (separator == QLatin1String(".")) return caption;
  QString text;
  text.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // A '.' becomes the locale's separator only with a digit on both sides: under a comma locale
    // "1.5.2" becomes "1,5,2", while "v1." and ".5" keep their points.
    const bool between = caption[i] == QLatin1Char('.') && i > 0 && i + 1 < caption.size() &&
                         caption[i - 1].isDigit() && caption[i + 1].isDigit();
    if (between)
      text += separator;
    else
      text += caption[i];
  }
  return text;
}

}  // namespace platform
