// SPDX-License-Identifier: GPL-3.0-or-later
// TApplication: the application object: form creation, message loop, terminate, error report.
#include "TApplication.h"

#include <exception>

#include "MessageBoxes.h"
#include "TForm.h"
#include "Translations.h"

TApplication* Application = nullptr;

namespace {
QString describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}
}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  Application = this;
  platform::KeepCNumbers();  // the windows show numbers through QLocale; the files stay in the C form
  // The program ends when the main form closes, not when its last window disappears
  // (the mini window may be the only visible one).
  setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() {
  DestroyForms();
  if (Application == this) Application = nullptr;
}

void TApplication::adopt(TForm* form) {
  forms_.push_back(form);
  if (mainForm_ != nullptr) return;
  mainForm_ = form;
  connect(form, &TForm::Closed, this, [this] { Terminate(); });
}

bool TApplication::Run() {
  for (auto& create : autoCreate_) create();
  autoCreate_.clear();
  if (mainForm_ == nullptr) return false;
  try {
    mainForm_->CreateWindowHandle();
  } catch (...) {
    platform::showErrorBox(describe(std::current_exception()), mainForm_->objectName() + QStringLiteral(".OnSetupShow"));
    return false;
  }
  if (!mainForm_->HiddenExplicitly()) mainForm_->Show();
  if (!terminated_) exec();
  return true;
}

void TApplication::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  if (mainForm_ != nullptr && mainForm_->isVisible()) mainForm_->close();
  quit();
}

void TApplication::DestroyForms() {
  while (!forms_.empty()) {
    delete forms_.back();
    forms_.pop_back();
  }
  mainForm_ = nullptr;
}

void TApplication::Guard(const QObject* form, const char* handler, const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    const QString where = (form ? form->objectName() + QLatin1Char('.') : QString()) + QString::fromLatin1(handler);
    platform::showErrorBox(describe(std::current_exception()), where);
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // Last line of defence: nothing may unwind through the event loop.
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    platform::showErrorBox(describe(std::current_exception()), receiver ? receiver->objectName() : QString());
    return false;
  }
}
