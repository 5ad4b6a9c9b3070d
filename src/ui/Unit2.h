// SPDX-License-Identifier: GPL-3.0-or-later
// TForm2: the settings dialog.
#pragma once

#include "Components.h"
#include "TForm.h"
#include "editnew.h"
#include "ui_Unit2.h"

class TForm2 : public TForm, public Ui::Form2 {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

 public slots:
  // Cancel: stores only the dialog's position, then closes even when storing fails.
  void BitBtn2OnClick();
  void AlOnTopOnClick();
  void CelsFarenOnClick();
  // OK: checks every number first, then writes the settings file and applies the values in force.
  void BitBtn1OnClick();
  void Form2OnSetupShow();
};

extern TForm2* Form2;
