// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the main window: readings, status line, switch to the mini window, settings, Exit.
#pragma once

#include <QPoint>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "Components.h"
#include "ReadingSource.h"
#include "TAudioDevice.h"
#include "TForm.h"
#include "ui_Unit1.h"

class QMenu;
class TAsciiIniFile;
class TForm2;
class TForm3;
class TLMThread;
class TTrayIcon;
struct ReadingsPass;

class TForm1 : public TForm, public Ui::Form1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The monitoring thread, created by the setup.
  TLMThread* THR = nullptr;

  // Makes the monitoring thread's reading source at the setup from the settings just read
  // (the program's choice of source). Without it, or when it gives none, nothing is read and
  // the status line says the chip was not detected. Set before the message loop starts.
  std::function<std::unique_ptr<ReadingSource>(const TAsciiIniFile& settings)> ReadingSourceFactory;

  // Called at the end of the setup with the settings just read and the monitoring thread
  // started (the program starts its export there). Set before the message loop starts.
  std::function<void(const TAsciiIniFile& settings, const TLMThread& thread)> MonitorStarted;

  // Keeps the window, and the mini window, above others through the window manager while AlOntop
  // holds; applied when the window is shown and when the settings dialog closes.
  void ApplyAlwaysOnTop();

  // Asks the monitoring thread to stop and waits for it (safe to call more than once). With a
  // limit, returns false when the thread has not stopped by then (it is left running).
  bool StopMonitoring(std::optional<std::chrono::milliseconds> limit = std::nullopt);

  // The status line's text while the sensors answer: the program and its reading source.
  static QString CreditLine(const QString& source);

  // The panel icon, made once the monitor is first on screen where the desktop has a tray
  // (else null).
  TTrayIcon* Tray() const { return tray_.get(); }
  // A pass the windows have just shown: the panel icon shows it too, and a panel icon made
  // later starts with the last one.
  void PassShown(const ReadingsPass& pass);

 private:
  void AddWindowMenu();
  void AddAutostartMenu();
  std::unique_ptr<TTrayIcon> tray_;
  std::unique_ptr<ReadingsPass> lastPass_;
  // A popup of its own, not a child of the window: the window's children are its components.
  std::unique_ptr<QMenu> autostartMenu_;

 public slots:
  void BitBtn3OnClick();
  void BitBtn2OnClick();
  void Form1OnSetupShow();
  void BitBtn1OnClick();
};

extern TForm1* Form1;

// The window the monitor is shown in now: the mini window in mini mode, else the main window
// (null before the main window exists). The program's other windows open beside it.
TForm* VisibleMonitor();

// The Left and Bottom stored under these keys (a missing one 0), or nothing when neither is.
std::optional<QPoint> StoredPlace(const TAsciiIniFile& ini, const char* bottomKey, const char* leftKey);

// Places form at its stored position (Bottom, then Left, each 0 where missing) when the settings
// file holds one. With neither key stored it goes to the lower-left corner of the screen the main
// window is shown on (on one screen, or with the main window on the first, the screen's corner).
void PlaceAtStoredOrOnMonitorScreen(TForm& form, const TAsciiIniFile& ini, const char* bottomKey, const char* leftKey);

// A monitoring thread for these windows: its passes are shown in main (and in mini's bars) by a
// presenter on the GUI thread; its alarms play through main's audio device and switch off the
// settings dialog's boxes. creditLine is the status line's text while the sensors answer.
std::unique_ptr<TLMThread> StartMonitor(TForm1& main, TForm3* mini,
                                        std::unique_ptr<ReadingSource> source, const QString& creditLine,
                                        bool createSuspended = false);
