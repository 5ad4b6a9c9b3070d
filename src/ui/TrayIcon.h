// SPDX-License-Identifier: GPL-3.0-or-later
// The panel icon (QSystemTrayIcon: a StatusNotifierItem where the desktop has a host for them,
// the XEmbed tray elsewhere): one reading's digits drawn in the icon, in red while that reading
// is at or beyond its alarm limit; every reading in its tool tip; a menu with the monitor's work.
#pragma once

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>

#include "ReadingTable.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class TAsciiIniFile;
class TForm1;
struct ReadingsPass;
struct SensorInputs;

struct TraySettings {
  bool icon = true;           // TrayIcon: shown when the desktop has a tray
  ReadingId reading = ReadingId::CpuTemp;  // TrayReading: the stable key of the reading shown
  std::string input;  // TrayReading "chip/input": a sensor input of the Sensors window instead
  bool closeToTray = false;   // CloseToTray: the close control hides the main window
};
// An unknown TrayReading key keeps the CPU temperature; one with a "/" names a sensor input.
TraySettings LoadTraySettings(const TAsciiIniFile& ini);

// What the icon shows for a sensor input in this pass: its digits (temperatures whole, in the
// unit in force), red when at or over its crit or flagged by its chip, and a tool-tip line.
struct TrayInputShown {
  QString digits = QStringLiteral("-");
  bool alarm = false;
  QString line;  // "Tctl (CPU): 41.3 °C"; empty when the input is not there
};
TrayInputShown ShowTrayInput(const SensorInputs& inputs, const std::string& key, bool celsius);

// The icon's picture: text as large as fits a square of size pixels, in colour.
QPixmap TrayPicture(const QString& text, const QColor& colour, int size);
// The digits of a shown reading ("57°C" -> "57", "12.1v" -> "12.1", "n/a" -> "-").
QString TrayDigits(const QString& shown);

class TTrayIcon final : public QObject {
 public:
  // Null where the desktop has no tray, or the settings want no icon (nothing is said then).
  static std::unique_ptr<TTrayIcon> Create(TForm1& main, const TraySettings& settings);
  ~TTrayIcon() override;

  // After each pass has been shown in the windows: the icon's digits and colour, the tool tip.
  void Show(const ReadingsPass& pass);
  // Hides the window the monitor is shown in, or shows it again.
  void ToggleMonitor();
  // Shows a sensor input ("chip/input") from the next pass on.
  void ChooseInput(const std::string& key) { settings_.input = key; }

  QString ToolTip() const;
  const TraySettings& Settings() const { return settings_; }

 private:
  TTrayIcon(TForm1& main, const TraySettings& settings);
  void UpdateMenu();

  TForm1& main_;
  TraySettings settings_;
  QSystemTrayIcon* icon_ = nullptr;
  std::unique_ptr<QMenu> menu_;
  QAction* showHide_ = nullptr;
  QString digits_;
  QColor colour_;
};
