// TForm: a top-level window placed by Left/Bottom from the screen's lower-left corner.
#include "TForm.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "ComponentLayout.h"

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

void TForm::setCaption(const QString& caption) {
  setWindowTitle(caption);
}

int TForm::screenHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

int TForm::frameHeight() const { return frameGeometry().height(); }

int TForm::Left() const { return pos().x(); }

int TForm::Bottom() const { return screenHeight() - (pos().y() + frameHeight()); }

void TForm::setLeft(int left) {
  move(left, pos().y());
}

void TForm::setBottom(int bottom) {
  move(pos().x(), screenHeight() - bottom - frameHeight());
  if (isVisible()) {
    pendingBottom_.reset();
  } else {
    pendingBottom_ = bottom;
    placedWithFrameHeight_ = frameHeight();
  }

}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!pendingBottom_) return;
  // A window manager reports its frame only after the window is mapped.
  QTimer::singleShot(150, this, [this] {
    if (pendingBottom_ && frameHeight() != placedWithFrameHeight_) {
      const int bottom = *pendingBottom_;
      move(pos().x(), screenHeight() - bottom - frameHeight());
    }
    pendingBottom_.reset();
  });
}

void TForm::setBorderIcons(const QString& icons) {
  borderIcons_ = icons;
  if (icons.trimmed().isEmpty()) {
    setWindowFlags(Qt::Window);
    return;
  }
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  const QStringList items = icons.split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const QString& raw : items) {
    const QString item = raw.trimmed();
    // The system menu holds the Close item, so a window with one can be closed.
    if (item == QLatin1String("SystemMenu")) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (item == QLatin1String("Minimize")) flags |= Qt::WindowMinimizeButtonHint;
    if (item == QLatin1String("Maximize")) flags |= Qt::WindowMaximizeButtonHint;
  }
  setWindowFlags(flags);
}

void TForm::setKeepAbove(bool on) {
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
  // QWidget::setWindowFlags would re-create (and hide) a shown window: the flag goes to the
  // widget's record and to the native window, which passes it on to the window manager.
  overrideWindowFlags(windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
  if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowStaysOnTopHint, on);
}

void TForm::setIcon(const QString& paths) {
  icon_ = paths;
  QIcon icon;
  for (const QString& path : paths.split(QLatin1Char(','), Qt::SkipEmptyParts)) icon.addFile(path.trimmed());
  setWindowIcon(icon);
}

void TForm::finishLoading() {
  platform::recordAnchors(this);
  platform::layoutChildren(this);
}

void TForm::runSetup() {
  emit SetupShow();  // may throw: the window then counts as not created
  setupDone_ = true;
}

void TForm::CreateWindowHandle() {
  if (!setupDone_) runSetup();
}

void TForm::Show() {
  if (!setupDone_ || setupAtEveryShow_) runSetup();
  hiddenExplicitly_ = false;
  show();
}

void TForm::Hide() {
  hiddenExplicitly_ = true;
  hide();
}

int TForm::ShowModal() {
  runSetup();
  modalResult_ = 0;
  hiddenExplicitly_ = false;
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  inModal_ = true;
  connect(this, &TForm::Closed, &loop, &QEventLoop::quit);
  show();
  loop.exec();
  inModal_ = false;
  hide();
  setWindowModality(Qt::NonModal);
  return modalResult_;
}

void TForm::Close() {
  close();
}

void TForm::closeEvent(QCloseEvent* event) {
  emit CloseRequest();
  if (ignoreCloseRequest_) {
    event->ignore();
    return;
  }
  event->accept();
  emit Closed();
}

void TForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A modal form hidden by other means than Close still ends its modal loop.
  if (inModal_ && !event->spontaneous()) emit Closed();
}

void TForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  platform::layoutChildren(this);
}
