// SPDX-License-Identifier: GPL-3.0-or-later
// TForm3: the mini window with the two temperatures and the way back to the main window.
#pragma once

#include "Components.h"
#include "TForm.h"
#include "ui_Unit3.h"

class TForm3 : public TForm, public Ui::Form3 {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);

 public slots:
  void BitBtn1OnClick();
  void Form3OnSetupShow();
};

extern TForm3* Form3;
