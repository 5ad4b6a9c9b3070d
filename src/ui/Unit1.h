// TForm1: the main window: readings, status line, switch to the mini window, settings, Exit.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "Components.h"
#include "ReadingSource.h"
#include "TAudioDevice.h"
#include "TForm.h"
#include "ui_Unit1.h"

class TLMThread;

class TForm1 : public TForm, public Ui::Form1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The monitoring thread, created by the setup.
  TLMThread* THR = nullptr;

  // Makes the monitoring thread's reading source at the setup; without it (or when it gives
  // none) the readings come from the LM78 ports. Set before the message loop starts.
  std::function<std::unique_ptr<ReadingSource>()> ReadingSourceFactory;

  // Asks the monitoring thread to stop and waits for it (safe to call more than once).
  void StopMonitoring();

  // The status line's text while the sensors answer: the program and its reading source.
  static QString CreditLine(const QString& source);

 public slots:
  void BitBtn3OnClick();
  void BitBtn2OnClick();
  void Form1OnSetupShow();
  void BitBtn1OnClick();
};

extern TForm1* Form1;
