// SPDX-License-Identifier: GPL-3.0-or-later
// The visual components the windows are built from.
#include "Components.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPaintEvent>
#include <QSizeGrip>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <vector>

#include "Colours.h"
#include "ComponentLayout.h"

namespace platform {
QColor penOr(const QColor& c, const QWidget* w) { return c.isValid() ? c : w->palette().color(QPalette::WindowText); }
QColor backgroundOr(const QColor& c, const QWidget* w) { return c.isValid() ? c : w->palette().color(QPalette::Window); }

QImage XpmFromText(const QByteArray& text) {
  std::vector<QByteArray> lines;
  for (qsizetype at = text.indexOf('{'); at >= 0 && (at = text.indexOf('"', at)) >= 0;) {
    const qsizetype end = text.indexOf('"', at + 1);
    if (end < 0) return {};
    lines.push_back(text.mid(at + 1, end - at - 1));
    at = end + 1;
  }
  if (lines.empty()) return {};
  const QList<QByteArray> header = lines.front().simplified().split(' ');
  if (header.size() < 4) return {};
  bool ok[4] = {};
  const int width = header[0].toInt(&ok[0]), height = header[1].toInt(&ok[1]);
  const int colours = header[2].toInt(&ok[2]), perPixel = header[3].toInt(&ok[3]);
  if (!(ok[0] && ok[1] && ok[2] && ok[3]) || width <= 0 || height <= 0 || colours <= 0 || perPixel <= 0 ||
      lines.size() != static_cast<std::size_t>(1 + colours + height))
    return {};
  for (std::size_t row = 1 + static_cast<std::size_t>(colours); row < lines.size(); ++row)
    if (lines[row].size() != qsizetype{width} * perPixel) return {};
  std::vector<const char*> array;
  for (const QByteArray& line : lines) array.push_back(line.constData());
  return QImage(array.data());
}

QPixmap LoadImageFile(const QString& path) {
  // The program's own XPM pictures (its icons and button glyphs) are read from their text here:
  // an image reader would first look through every image-format plug-in installed, at each start.
  if (path.startsWith(QLatin1String(":/")) && path.endsWith(QLatin1String(".xpm"), Qt::CaseInsensitive)) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
      const QImage image = XpmFromText(file.readAll());
      if (!image.isNull()) return QPixmap::fromImage(image);
    }
  }
  QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImageReader(&reader);
}
}  // namespace platform

using platform::backgroundOr;
using platform::penOr;

namespace {
const QColor kBevelLight(0xFF, 0xFF, 0xFF);
const QColor kBevelDark(0x80, 0x80, 0x80);

void setTextColour(QWidget* w, QPalette::ColorRole role, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(role, c);
  w->setPalette(p);
}

// What a screen reader is told about the components whose Qt base class would give it the
// wrong picture.

// The status line is a status bar, not a plain label; its name is its text.
class StatusBarAccessible : public QAccessibleWidget {
 public:
  explicit StatusBarAccessible(TStatusBar* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
      return static_cast<const TStatusBar*>(widget())->SimpleText();
    return QAccessibleWidget::text(t);
  }
};

// A bar's value is the reading's own Position, also outside Min..Max (a temperature below
// zero); only the drawn fill is clamped.
class ProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit ProgressBarAccessible(TProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return bar()->Caption();
    return QAccessibleWidget::text(t);
  }
  QVariant currentValue() const override { return bar()->Position(); }
  void setCurrentValue(const QVariant&) override {}  // a display only
  QVariant maximumValue() const override { return bar()->Max(); }
  QVariant minimumValue() const override { return bar()->Min(); }
  QVariant minimumStepSize() const override { return 0; }

 private:
  const TProgressBar* bar() const { return static_cast<const TProgressBar*>(widget()); }
};

// A container read as it is seen: its components row by row from the top, each row from the
// left, whatever order the form description created them in. Components whose upper edges lie
// within a few pixels of each other form a row (a caption plate and the reading beside it).
class SeenOrderAccessible : public QAccessibleWidget {
 public:
  SeenOrderAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
  int childCount() const override { return static_cast<int>(seen().size()); }
  QAccessibleInterface* child(int index) const override {
    const std::vector<QWidget*> order = seen();
    if (index < 0 || index >= static_cast<int>(order.size())) return nullptr;
    return QAccessible::queryAccessibleInterface(order[static_cast<std::size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    const std::vector<QWidget*> order = seen();
    const auto at = std::find(order.begin(), order.end(), child->object());
    return at == order.end() ? -1 : static_cast<int>(at - order.begin());
  }

 private:
  static constexpr int kRowSlack = 6;  // pixels
  std::vector<QWidget*> seen() const {
    std::vector<QWidget*> order;
    for (QWidget* w : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!w->isWindow() && !w->isHidden()) order.push_back(w);
    std::stable_sort(order.begin(), order.end(),
                     [](const QWidget* a, const QWidget* b) { return a->geometry().top() < b->geometry().top(); });
    for (std::size_t row = 0; row < order.size();) {
      std::size_t end = row + 1;
      while (end < order.size() && order[end]->geometry().top() - order[row]->geometry().top() <= kRowSlack) ++end;
      std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(row), order.begin() + static_cast<std::ptrdiff_t>(end),
                       [](const QWidget* a, const QWidget* b) { return a->geometry().left() < b->geometry().left(); });
      row = end;
    }
    return order;
  }
};

QAccessibleInterface* componentAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("TStatusBar")) return new StatusBarAccessible(static_cast<TStatusBar*>(object));
  if (className == QLatin1String("TProgressBar")) return new ProgressBarAccessible(static_cast<TProgressBar*>(object));
  if (className == QLatin1String("TBevel")) return new SeenOrderAccessible(static_cast<QWidget*>(object), QAccessible::Grouping);
  // The program's windows are frames (title bar, frame controls), as a screen reader expects.
  if (className == QLatin1String("TForm")) {
    auto* form = static_cast<QWidget*>(object);
    if (form->isWindow()) return new SeenOrderAccessible(form, QAccessible::Window);
  }
  return nullptr;
}

void installAccessibleFactory() { QAccessible::installFactory(componentAccessible); }
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installAccessibleFactory)

// ---- TBevel ----

TBevel::TBevel(QWidget* parent) : QWidget(parent) {}

void TBevel::setShape(const QString& s) {
  shape_ = s;
  update();
}

void TBevel::setStyle(const QString& s) {
  style_ = s;
  update();
}

void TBevel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool raised = style_ != QLatin1String("Lowered");
  const QColor topLeft = raised ? kBevelLight : kBevelDark;
  const QColor bottomRight = raised ? kBevelDark : kBevelLight;
  const int w = width();
  const int h = height();
  if (shape_ == QLatin1String("Frame")) {
    // Etched: a grey rectangle inset one pixel at left and top, and a white one moved one
    // pixel left and up from it.
    p.setPen(bottomRight);
    p.drawRect(1, 1, w - 2, h - 2);
    p.setPen(topLeft);
    p.drawRect(0, 0, w - 2, h - 2);
    return;
  }
  p.setPen(topLeft);
  p.drawLine(0, 0, w - 1, 0);
  p.drawLine(0, 0, 0, h - 1);
  p.setPen(bottomRight);
  p.drawLine(0, h - 1, w - 1, h - 1);
  p.drawLine(w - 1, 0, w - 1, h - 1);
}

void TBevel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  platform::layoutChildren(this);
}

// ---- TPanel ----

TPanel::TPanel(QWidget* parent) : QLabel(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAlignment(alignment_);
}

void TPanel::setCaption(const QString& caption) {
  if (text() != caption) setText(caption);
}

void TPanel::setAlignment(const QString& a) {
  alignment_ = a;
  const Qt::Alignment h = a == QLatin1String("Left") ? Qt::AlignLeft : Qt::AlignHCenter;
  QLabel::setAlignment(h | Qt::AlignVCenter);
  update();
}

void TPanel::setPenColor(const QColor& c) {
  penColor_ = c;
  update();
}

void TPanel::setColor(const QColor& c) {
  color_ = c;
  update();
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  const QPalette desktop = QGuiApplication::palette();
  const QColor background = backgroundOr(platform::BackgroundOn(color_, QPalette::Window, desktop), this);
  p.fillRect(r, background);
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(palette().color(QPalette::Dark));
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.setPen(platform::TextOn(penOr(penColor_, this), background, desktop));
  p.setFont(font());
  // Left-aligned text starts one pixel inside the bevel.
  p.drawText(r.adjusted(2, 1, -1, -1), static_cast<int>(QLabel::alignment()), text());
}

// ---- TLabel ----

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  QLabel::setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void TLabel::setCaption(const QString& caption) {
  if (text() != caption) setText(caption);
}

void TLabel::setPenColor(const QColor& c) {
  penColor_ = c;
  applyColours();
}

void TLabel::setColor(const QColor& c) {
  color_ = c;
  applyColours();
  setAutoFillBackground(c.isValid());
}

void TLabel::applyColours() {
  const QPalette desktop = QGuiApplication::palette();
  const QColor background =
      color_.isValid() ? platform::BackgroundOn(color_, QPalette::Window, desktop) : desktop.color(QPalette::Window);
  if (color_.isValid()) setTextColour(this, QPalette::Window, background);
  if (penColor_.isValid()) setTextColour(this, QPalette::WindowText, platform::TextOn(penColor_, background, desktop));
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(true);
  syncValue();
}

void TProgressBar::setCaption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  setAccessibleName(caption);
  update();
}

void TProgressBar::setMin(int m) {
  min_ = m;
  syncValue();
}

void TProgressBar::setMax(int m) {
  max_ = m;
  syncValue();
}

void TProgressBar::setPosition(int p) {
  if (position_ == p) return;
  position_ = p;
  syncValue();
  // The base bar announces only its clamped value, which stays the same below Min.
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, position_);
    QAccessible::updateAccessibility(&event);
  }
}

void TProgressBar::syncValue() {
  // The base bar carries the value for accessibility; it cannot hold values out of range.
  // It would repaint at once for every new value; the bar is painted with the window's next
  // update instead, together with every other reading of the cycle.
  const bool updating = updatesEnabled();
  setUpdatesEnabled(false);
  setRange(min_, max_ > min_ ? max_ : min_ + 1);
  setValue(std::clamp(position_, minimum(), maximum()));
  setUpdatesEnabled(updating);
  update();
}

int TProgressBar::FilledPercent() const {
  if (max_ <= min_) return 0;
  const long long share = (static_cast<long long>(position_) - min_) * 100 / (static_cast<long long>(max_) - min_);
  return static_cast<int>(std::clamp<long long>(share, 0, 100));
}

void TProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect outer = rect();
  const QPalette desktop = QGuiApplication::palette();
  const QColor background = backgroundOr(platform::BackgroundOn(color_, QPalette::Window, desktop), this);
  const QColor bar = penOr(penColor_, this);
  p.fillRect(outer, background);
  // Sunken border.
  p.setPen(kBevelDark);
  p.drawLine(outer.left(), outer.top(), outer.right(), outer.top());
  p.drawLine(outer.left(), outer.top(), outer.left(), outer.bottom());
  p.setPen(kBevelLight);
  p.drawLine(outer.left(), outer.bottom(), outer.right(), outer.bottom());
  p.drawLine(outer.right(), outer.top(), outer.right(), outer.bottom());

  const QRect inner = outer.adjusted(1, 1, -1, -1);
  const int filledWidth = inner.width() * FilledPercent() / 100;
  const QRect filled(inner.left(), inner.top(), filledWidth, inner.height());
  const QRect empty(inner.left() + filledWidth, inner.top(), inner.width() - filledWidth, inner.height());
  p.fillRect(filled, bar);

  p.setFont(font());
  // The text in the bar's colour over the empty part and in the background's over the fill; on
  // a dark palette in shades that read there.
  const bool dark = platform::IsDarkPalette(desktop);
  p.setClipRect(empty);
  p.setPen(platform::TextOn(bar, background, desktop));
  p.drawText(inner, Qt::AlignCenter, caption_);
  p.setClipRect(filled);
  p.setPen(dark ? platform::TextOverFill(bar) : background);
  p.drawText(inner, Qt::AlignCenter, caption_);
}

// ---- TBitBtn ----

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {}

void TBitBtn::setCaption(const QString& caption) {
  setText(caption);
}

void TBitBtn::setGlyph(const QString& path) {
  glyph_ = path;
  const QPixmap pixmap = platform::LoadImageFile(path);
  QIcon icon(pixmap);
  // A picture drawn at twice the size, beside the first as name@2x.ext, serves screens with two
  // device pixels to a pixel and forms enlarged for a large font: nothing is upscaled there.
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot > 0) {
    const QPixmap twice = platform::LoadImageFile(path.left(dot) + QStringLiteral("@2x") + path.mid(dot));
    if (!twice.isNull()) icon.addPixmap(twice);
  }
  setIcon(icon);
  setIconSize(pixmap.size());
}

void TBitBtn::setLayout(const QString& layout) {
  layout_ = layout;
  update();
}

void TBitBtn::paintEvent(QPaintEvent* event) {
  if (layout_ != QLatin1String("GlyphTop") || text().isEmpty()) {
    QPushButton::paintEvent(event);
    return;
  }
  // Picture above the caption, the pair centred.
  QStylePainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text.clear();
  option.icon = QIcon();
  p.drawControl(QStyle::CE_PushButton, option);
  // The picture for this screen's pixel density, placed by its size in the window's pixels.
  const QPixmap pixmap = icon().pixmap(iconSize(), devicePixelRatioF());
  const QSize picture = pixmap.deviceIndependentSize().toSize();
  const int textHeight = fontMetrics().height();
  const int total = picture.height() + 2 + textHeight;
  const int top = (height() - total) / 2;
  p.drawPixmap(QRect(QPoint((width() - picture.width()) / 2, top), picture), pixmap);
  p.drawText(QRect(0, top + picture.height() + 2, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop, text());
}

// ---- TStatusBar ----

TStatusBar::TStatusBar(QWidget* parent) : QLabel(parent), grip_(new QSizeGrip(this)) {
  QLabel::setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setIndent(3);
}

void TStatusBar::setSimpleText(const QString& text) {
  if (this->text() == text) return;
  setText(text);
  setToolTip(text);
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  const QSize grip = grip_->sizeHint();
  grip_->setGeometry(width() - grip.width() - 1, height() - grip.height() - 1, grip.width(), grip.height());
}

void TStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.setPen(kBevelDark);
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  p.setPen(kBevelLight);
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  // A text longer than the bar ends in an ellipsis; the whole text is the tool tip.
  const QRect textArea = r.adjusted(indent(), 1, -grip_->width() - 1, -1);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, textArea.width()));
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {}

void TCheckBox::setCaption(const QString& caption) {
  setText(caption);
}

void TCheckBox::setChecked(bool on) {
  // QCheckBox::setChecked emits toggled but never clicked, so click handlers stay quiet.
  QCheckBox::setChecked(on);
}

void TCheckBox::setColor(const QColor& c) {
  color_ = c;
  setTextColour(this, QPalette::Window, platform::BackgroundOn(c, QPalette::Window, QGuiApplication::palette()));
}

// ---- TEdit ----

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

void TEdit::setText(const QString& text) {
  QLineEdit::setText(text);
}

void TEdit::setPenColor(const QColor& c) {
  penColor_ = c;
  applyColours();
}

void TEdit::setColor(const QColor& c) {
  color_ = c;
  applyColours();
}

void TEdit::applyColours() {
  const QPalette desktop = QGuiApplication::palette();
  const QColor background =
      color_.isValid() ? platform::BackgroundOn(color_, QPalette::Base, desktop) : desktop.color(QPalette::Base);
  if (color_.isValid()) setTextColour(this, QPalette::Base, background);
  if (penColor_.isValid()) setTextColour(this, QPalette::Text, platform::TextOn(penColor_, background, desktop));
}

void TEdit::setAlignment(const QString& a) {
  alignment_ = a;
  QLineEdit::setAlignment(a == QLatin1String("Center") ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
}
