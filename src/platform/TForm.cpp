// SPDX-License-Identifier: GPL-3.0-or-later
// TForm: a top-level window placed by Left/Bottom from the screen's lower-left corner.
#include "TForm.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "ComponentLayout.h"
#include "Components.h"
#include "FormScale.h"
#include "FrameExtents.h"
#include "Translations.h"

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

void TForm::setCaption(const QString& caption) {
  setWindowTitle(caption);
}

int TForm::screenHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

QMargins TForm::frameMargins() const {
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  const QMargins shown(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  if (frameKnown_ && (!isVisible() || shown.isNull())) return frame_;
  return shown;
}

int TForm::Left() const {
  if (wanted_ && !isVisible()) return wanted_->x();
  return geometry().x() - frameMargins().left();
}

int TForm::Bottom() const {
  if (wanted_ && !isVisible()) return wanted_->y();
  return screenHeight() - (geometry().y() + height() + frameMargins().bottom());
}

void TForm::placeFrame(int left, int bottom) {
  if (frameKnown_) {
    // The frame is known: the client area goes exactly where the frame around it lands.
    const QMargins m = frameMargins();
    placedWith_ = m;
    setGeometry(QRect(left + m.left(), screenHeight() - bottom - m.bottom() - height(), width(), height()));
    return;
  }
  // The frame is not known yet: the toolkit places the frame's top-left corner once it learns
  // the frame; its height is taken as it is now and corrected after the showing.
  placedWith_ = frameMargins();
  move(left, screenHeight() - bottom - frameGeometry().height());
}

void TForm::setLeft(int left) {
  const int bottom = Bottom();
  placeFrame(left, bottom);
  if (!isVisible()) wanted_ = QPoint(left, bottom);
}

void TForm::setBottom(int bottom) {
  const int left = Left();
  placeFrame(left, bottom);
  if (!isVisible()) wanted_ = QPoint(left, bottom);
}

void TForm::learnFrame() {
  if (frameAsked_) return;
  // Asked once per window: the answer holds for every later showing.
  frameAsked_ = true;
  if (const auto frame = platform::requestFrameExtents(this)) {
    frame_ = *frame;
    frameKnown_ = true;
  }
}

void TForm::prepareShowing() {
  if (isVisible()) return;
  learnFrame();
  if (wanted_) placeFrame(wanted_->x(), wanted_->y());
  keepReachable();
}

void TForm::FitOnScreen(const QScreen* screen) {
  learnFrame();
  if (screen == nullptr) {
    const QPoint centre = geometry().center();
    screen = QGuiApplication::screenAt(centre);
    if (screen == nullptr) screen = this->screen();
  }
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QMargins m = frameMargins();
  const QSize room(area.width() - m.left() - m.right(), area.height() - m.top() - m.bottom());
  if (!isVisible()) fitWanted_ = true;
  if (width() <= room.width() && height() <= room.height()) return;
  // Keeps its lower-left corner, as a stored position does.
  const int left = Left();
  const int bottom = Bottom();
  resize(std::min(width(), room.width()), std::min(height(), room.height()));
  placeFrame(left, bottom);
  if (!isVisible()) wanted_ = QPoint(left, bottom);
}

void TForm::keepWhollyOnScreen() {
  const QScreen* screen = QGuiApplication::screenAt(geometry().center());
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QMargins m = frameMargins();
  const QRect frame = geometry().marginsAdded(m);
  const int x = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
  const int y = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
  if (x == frame.left() && y == frame.top()) return;
  placeFrame(x, screenHeight() - (y + frame.height()));
}

void TForm::PlaceBeside(const QWidget& owner) {
  const QScreen* screen = owner.screen();
  if (screen == nullptr) return;
  FitOnScreen(screen);
  const QRect area = screen->availableGeometry();
  const QMargins m = frameMargins();
  const QSize frame = size().grownBy(m);
  const QRect beside = owner.frameGeometry();
  constexpr int kGap = 4;  // pixels between the two frames
  // Where it would go on each side, and whether it fits there without leaving the screen.
  const auto clampX = [&](int x) { return std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - frame.width())); };
  const auto clampY = [&](int y) { return std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())); };
  struct Side {
    QPoint at;
    int room;  // free pixels on that side
    int need;
  };
  const Side sides[] = {
      {{beside.right() + 1 + kGap, clampY(beside.top())}, area.right() - beside.right() - kGap, frame.width()},
      {{beside.left() - kGap - frame.width(), clampY(beside.top())}, beside.left() - area.left() - kGap, frame.width()},
      {{clampX(beside.left()), beside.top() - kGap - frame.height()}, beside.top() - area.top() - kGap, frame.height()},
      {{clampX(beside.left()), beside.bottom() + 1 + kGap}, area.bottom() - beside.bottom() - kGap, frame.height()},
  };
  const Side* chosen = nullptr;
  for (const Side& side : sides)
    if (side.room >= side.need) {
      chosen = &side;
      break;
    }
  QPoint at;
  if (chosen != nullptr) {
    at = QPoint(clampX(chosen->at.x()), clampY(chosen->at.y()));
  } else {
    // No side has room for the whole window: it is narrowed (or made lower) to the side with the
    // most room, as far as its smallest size allows, and kept on the screen; only a window that
    // cannot shrink so far covers part of the owner.
    const std::size_t best = static_cast<std::size_t>(
        std::max_element(std::begin(sides), std::end(sides),
                         [](const Side& a, const Side& b) { return a.room - a.need < b.room - b.need; }) -
        std::begin(sides));
    const bool sideways = best < 2;
    const int room = std::max(0, sides[best].room);
    if (sideways)
      resize(std::max(minimumWidth(), std::min(width(), room - m.left() - m.right())), height());
    else
      resize(width(), std::max(minimumHeight(), std::min(height(), room - m.top() - m.bottom())));
    const QSize shrunk = size().grownBy(m);
    const auto fitX = [&](int x) { return std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - shrunk.width())); };
    const auto fitY = [&](int y) { return std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - shrunk.height())); };
    const QPoint wanted[] = {{beside.right() + 1 + kGap, beside.top()},
                             {beside.left() - kGap - shrunk.width(), beside.top()},
                             {beside.left(), beside.top() - kGap - shrunk.height()},
                             {beside.left(), beside.bottom() + 1 + kGap}};
    at = QPoint(fitX(wanted[best].x()), fitY(wanted[best].y()));
  }
  const int left = at.x();
  const int bottom = screenHeight() - (at.y() + height() + m.top() + m.bottom());
  placeFrame(left, bottom);
  if (!isVisible()) {
    wanted_ = QPoint(left, bottom);
    besideWanted_ = true;
  }
}

// A window wholly or mostly off every screen (a changed monitor layout, a hand-edited position)
// is moved onto the nearest screen, so that its title bar and its controls can be reached. One
// that is at least half on a screen with its title bar inside stays where it was put.
void TForm::keepReachable() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return;
  const QMargins m = frameMargins();
  const QRect frame = geometry().marginsAdded(m);
  const long long frameArea = static_cast<long long>(frame.width()) * frame.height();
  QRect nearest;
  long long bestOverlap = -1;
  long long bestDistance = 0;
  for (const QScreen* screen : screens) {
    const QRect area = screen->availableGeometry();
    const QRect overlap = frame.intersected(area);
    const long long overlapArea = static_cast<long long>(overlap.width()) * overlap.height();
    // Distance between the rectangles along each axis (zero where they overlap).
    const long long dx = std::max({0, area.left() - frame.right(), frame.left() - area.right()});
    const long long dy = std::max({0, area.top() - frame.bottom(), frame.top() - area.bottom()});
    const long long distance = dx * dx + dy * dy;
    if (overlapArea > bestOverlap || (overlapArea == bestOverlap && distance < bestDistance)) {
      nearest = area;
      bestOverlap = overlapArea;
      bestDistance = distance;
    }
  }
  const int titleBar = std::max(m.top(), 1);
  const bool mostlyOn = bestOverlap * 2 >= frameArea;
  const bool titleBarOn = frame.top() >= nearest.top() && frame.top() + titleBar - 1 <= nearest.bottom();
  if (mostlyOn && titleBarOn) return;
  // The smallest move that puts the whole frame on that screen; a frame larger than the screen
  // keeps its top-left corner (title bar and close control) on it.
  const int x = std::max(nearest.left(), std::min(frame.left(), nearest.right() + 1 - frame.width()));
  const int y = std::max(nearest.top(), std::min(frame.top(), nearest.bottom() + 1 - frame.height()));
  if (frameKnown_)
    setGeometry(QRect(QPoint(x, y) + QPoint(m.left(), m.top()), size()));
  else
    move(x, y);
  if (wanted_) wanted_ = QPoint(x, screenHeight() - (y + frame.height()));
}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!wanted_) return;
  // A window manager that cannot tell the frame in advance shows it only once the window is
  // mapped: the position is then applied again with the real frame (and a window made to fit
  // its screen is fitted again, frame included).
  QTimer::singleShot(150, this, [this] {
    if (!isVisible()) return;
    const QMargins shown = frameMargins();
    if (wanted_ && shown != placedWith_) {
      if (frameKnown_) frame_ = shown;
      placeFrame(wanted_->x(), wanted_->y());
      if (fitWanted_) FitOnScreen();
      if (besideWanted_) keepWhollyOnScreen();
      keepReachable();
    }
    wanted_.reset();
    fitWanted_ = false;
    besideWanted_ = false;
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
  for (const QString& path : paths.split(QLatin1Char(','), Qt::SkipEmptyParts))
    icon.addPixmap(platform::LoadImageFile(path.trimmed()));
  setWindowIcon(icon);
}

void TForm::finishLoading() {
  // A caption's numbers take the locale's form, as the values shown beside them do ("+3,3v:"
  // beside "3,3v" under a German locale).
  for (TPanel* panel : findChildren<TPanel*>()) {
    const QString caption = platform::LocaleNumbers(panel->Caption(), QLocale());
    if (caption != panel->Caption()) panel->setCaption(caption);
  }
  platform::recordAnchors(this);
  platform::layoutChildren(this);
  // Laid out for a 9-point font: a larger (or smaller) desktop font enlarges the whole form.
  platform::ScaleForm(this, platform::DesktopFormScaleFactor());
}

bool TForm::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // The desktop font changed while the program runs: the form follows, from its laid-out state.
  if (event->type() == QEvent::ApplicationFontChange) platform::ScaleForm(this, platform::DesktopFormScaleFactor());
  return handled;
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
  prepareShowing();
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
  prepareShowing();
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

namespace {

// The form's own button marked with the given role that can be pressed now (not one of a
// window the form happens to own).
TBitBtn* markedButton(const TForm* form, bool (TBitBtn::*marked)() const) {
  const QList<TBitBtn*> buttons = form->findChildren<TBitBtn*>();
  for (TBitBtn* button : buttons)
    if ((button->*marked)() && button->window() == form && button->isVisible() && button->isEnabled()) return button;
  return nullptr;
}

}  // namespace

void TForm::keyPressEvent(QKeyEvent* event) {
  // Reached by the keys no control took: an edit field moves on with Enter and clears with Esc
  // first, a check box and a button leave both keys to the window.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::NoModifier) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      auto* focused = qobject_cast<QPushButton*>(focusWidget());
      QPushButton* button = focused != nullptr && focused->isEnabled() ? focused : markedButton(this, &TBitBtn::DefaultButton);
      if (button != nullptr) {
        button->click();
        event->accept();
        return;
      }
    } else if (event->key() == Qt::Key_Escape) {
      if (TBitBtn* button = markedButton(this, &TBitBtn::CancelButton)) {
        button->click();
        event->accept();
        return;
      }
    }
  }
  QWidget::keyPressEvent(event);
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
