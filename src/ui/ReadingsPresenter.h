// SPDX-License-Identifier: GPL-3.0-or-later
// ReadingsPresenter: shows a pass of readings in the main and mini window, writing only what changed.
#pragma once

#include <QPointer>
#include <QString>
#include <array>
#include <chrono>
#include <optional>

#include "Components.h"
#include "ReadingsPass.h"
#include "TForm.h"

// Runs on the GUI thread. Finds each reading's components by the names in the table of readings
// and keeps guarded pointers to them, so a pass that arrives after a window has gone writes
// nothing into it.
//
// For each pass: in mini mode (if MiniMode still holds) the main window is hidden; each fan and
// voltage label shows its value or "n/a"; each temperature bar shows "<t>°C"/"<f>°F", "n/a" or
// "T/O", and its position follows the value in degrees Celsius (without one it stays where it
// is); the mini window's bars are written only in mini mode; the status line says
// "LM78-75 Not Detected" while the chip does not answer, and the credit line again once it does;
// the credit line and its tool tip follow the source's description that the pass carries. Each
// reading's tool tip, and its accessible description after the component's own, tell its lowest
// and highest value since the start or the last reset.
class ReadingsPresenter {
 public:
  // mainForm holds the components the table names; miniForm (may be null) the mini bars;
  // creditLine is what the status line shows while the sensors answer (already shown).
  ReadingsPresenter(TForm* mainForm, TForm* miniForm, TStatusBar* status, QString creditLine);

  void Show(const ReadingsPass& pass);

  // Shows text in the status line at once and keeps it there for holdMs, whatever passes
  // arrive meanwhile (an alarm command that failed, a missing notification service); then the
  // status line follows the passes again.
  void ShowNotice(const QString& text, int holdMs = kNoticeHoldMs);
  static constexpr int kNoticeHoldMs = 15000;

 private:
  // A label or a bar and what this presenter last wrote into it (nothing yet: empty).
  struct Target {
    QPointer<TLabel> label;
    QPointer<TProgressBar> bar;
    std::optional<QString> text;
    std::optional<int> position;
    QString description;            // the component's own accessible description
    std::optional<QString> extremes;  // the lowest/highest text last written
  };

  void ShowValue(Target& target, const ReadingValue& reading, ReadingKind kind, bool celsius);
  // The tool tip and the accessible description: "Lowest 38°C, highest 71°C since 14:02".
  static void ShowExtremes(Target& target, const QString& text);

  QPointer<TForm> mainForm_;
  QPointer<TStatusBar> status_;
  QString creditLine_;
  std::string source_;         // the source text the credit line was made from
  std::string sourceDetails_;  // the status line's tool tip while the sensors answer
  QString statusWritten_;
  QString passStatus_;  // what the last pass says
  QString notice_;
  std::chrono::steady_clock::time_point noticeUntil_{};
  std::array<Target, kReadingCount> main_{};
  std::array<Target, kReadingCount> mini_{};
};
