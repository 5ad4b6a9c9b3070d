// SPDX-License-Identifier: GPL-3.0-or-later
// TForm: a top-level window placed by Left/Bottom from the screen's lower-left corner.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <optional>

class QScreen;

class TForm : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
  Q_PROPERTY(int Left READ Left WRITE setLeft)
  Q_PROPERTY(int Bottom READ Bottom WRITE setBottom)
  // Frame controls, a comma-separated list of SystemMenu, Minimize, Maximize; empty means
  // the library default (all of them).
  Q_PROPERTY(QString BorderIcons READ BorderIcons WRITE setBorderIcons)
  // Comma-separated resource paths of the window icon's images.
  Q_PROPERTY(QString Icon READ Icon WRITE setIcon)
  // True for dialogs whose on-screen window is made anew at every opening (setup each time).
  Q_PROPERTY(bool SetupAtEveryShow READ SetupAtEveryShow WRITE setSetupAtEveryShow)
  // True when a close request from the window system must not close the window (the
  // CloseRequest signal still fires, so a handler can act on it).
  Q_PROPERTY(bool IgnoreCloseRequest READ IgnoreCloseRequest WRITE setIgnoreCloseRequest)

 public:
  explicit TForm(QWidget* parent = nullptr);

  QString Caption() const { return windowTitle(); }
  void setCaption(const QString& caption);

  // Screen position of the frame's lower-left corner, vertical axis up. A position set while
  // the form is hidden is applied with the window manager's frame as it will be when shown.
  int Left() const;
  int Bottom() const;
  void setLeft(int left);
  void setBottom(int bottom);

  QString BorderIcons() const { return borderIcons_; }
  void setBorderIcons(const QString& icons);
  QString Icon() const { return icon_; }
  void setIcon(const QString& paths);
  bool SetupAtEveryShow() const { return setupAtEveryShow_; }
  void setSetupAtEveryShow(bool on) { setupAtEveryShow_ = on; }
  bool IgnoreCloseRequest() const { return ignoreCloseRequest_; }
  void setIgnoreCloseRequest(bool on) { ignoreCloseRequest_ = on; }

  // Show creates the on-screen window first when needed, which runs the setup (SetupShow);
  // an error in the setup leaves the window hidden and propagates.
  void Show();
  void Hide();
  // Asks the window manager to keep the window above normal windows (its keep-above state),
  // or no longer. Takes effect at once on a shown window, without hiding or moving it.
  void setKeepAbove(bool on);
  // Puts the window next to owner, on owner's screen: to its right, else to its left, else above
  // or below it, never over it where the screen has room; first made to fit that screen. Call
  // before showing (a setup may call it); the window's size is its own, its frame as it will be.
  void PlaceBeside(const QWidget& owner);
  // Makes the window no larger than the usable area of the screen it sits on (or of screen),
  // frame included.
  void FitOnScreen(const QScreen* screen = nullptr);
  // Shows the form modally: the setup runs, then events are handled until it closes.
  int ShowModal();
  // Ends a modal showing with a result, or closes the form.
  void Close();
  void setModalResult(int result) { modalResult_ = result; }

  // Creates the on-screen window without showing it, running the setup once.
  void CreateWindowHandle();
  bool WindowCreated() const { return setupDone_; }
  // True after Hide until the next Show: the application leaves such a main form hidden.
  bool HiddenExplicitly() const { return hiddenExplicitly_; }

  // Call after the form description has been built: records each component's distance
  // from its parent's lower edge, which it keeps when the parent grows.
  void finishLoading();

 signals:
  // The on-screen window has been created (once, or at every opening of a dialog).
  void SetupShow();
  // The window system asked the window to close (close control, window list).
  void CloseRequest();
  // The window has been closed.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Return presses the focused button, or else the default button; Esc the cancel button.
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void runSetup();
  static int screenHeight();

  QString borderIcons_;
  QString icon_;
  bool setupAtEveryShow_ = false;
  bool ignoreCloseRequest_ = false;
  bool setupDone_ = false;
  bool hiddenExplicitly_ = false;
  bool inModal_ = false;
  int modalResult_ = 0;
  // The frame as best known: the window system's once the window is shown, before that what
  // the window manager said it will be.
  QMargins frameMargins() const;
  void placeFrame(int left, int bottom);
  // Before a showing: learns the frame and applies the position set while hidden with it, then
  // brings a window that would be lost off the screens back into reach.
  void prepareShowing();
  void learnFrame();
  void keepReachable();

  QMargins frame_;
  bool frameKnown_ = false;  // frame_ holds what the window manager said
  bool frameAsked_ = false;
  // Left and Bottom set while hidden; applied again once the frame is known for sure.
  std::optional<QPoint> wanted_;
  bool fitWanted_ = false;  // made to fit its screen before the frame was known for sure
  bool besideWanted_ = false;  // placed beside another window: kept wholly on its screen
  void keepWhollyOnScreen();
  QMargins placedWith_;
};
