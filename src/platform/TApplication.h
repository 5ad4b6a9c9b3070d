// SPDX-License-Identifier: GPL-3.0-or-later
// TApplication: the application object: form creation, message loop, terminate, error report.
#pragma once

#include <QApplication>
#include <functional>
#include <vector>

class TForm;

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Creates a form now; the first form created becomes the main form.
  template <class Form>
  void CreateForm(Form*& variable) {
    variable = new Form();
    adopt(variable);
  }
  // Adds a form to the automatic-creation list: it is created hidden when the loop starts
  // (skipped if its variable already holds a form).
  template <class Form>
  void AddAutoCreate(Form*& variable) {
    autoCreate_.push_back([this, &variable] {
      if (variable == nullptr) CreateForm(variable);
    });
  }

  // Creates the listed forms, creates the main form's on-screen window (its setup), shows
  // it unless the setup hid it, and handles events until Terminate. Returns false when the
  // setup failed (its error has been shown; the loop did not run).
  bool Run();
  // Ends the message loop after the current message; closes the main form.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Destroys every form created through this object, the last created first.
  void DestroyForms();

  TForm* MainForm() const { return mainForm_; }

  // Runs an event handler; an error it raises is shown in the standard error box (its text
  // and the handler's name) and the program goes on.
  static void Guard(const QObject* form, const char* handler, const std::function<void()>& body);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void adopt(TForm* form);

  TForm* mainForm_ = nullptr;
  std::vector<TForm*> forms_;
  std::vector<std::function<void()>> autoCreate_;
  bool terminated_ = false;
};

// The one application object of the process.
extern TApplication* Application;
