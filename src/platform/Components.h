// SPDX-License-Identifier: GPL-3.0-or-later
// The visual components the windows are built from: bevels, panels, labels, bars, buttons,
// status bar, check box and edit field. Every setter runs on the GUI thread; another thread hands
// its work over through platform::postToGui.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPixmap>
#include <QWidget>

class QSizeGrip;

// A drawn 3-D shape that holds other components.
class TBevel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Shape READ Shape WRITE setShape)  // Box (default) or Frame
  Q_PROPERTY(QString Style READ Style WRITE setStyle)  // Raised (default) or Lowered
  Q_PROPERTY(QString Align READ Align WRITE setAlign)  // None, Client (fill) or CenterX
 public:
  explicit TBevel(QWidget* parent = nullptr);
  QString Shape() const { return shape_; }
  void setShape(const QString& s);
  QString Style() const { return style_; }
  void setStyle(const QString& s);
  QString Align() const { return align_; }
  void setAlign(const QString& a) { align_ = a; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QString shape_ = QStringLiteral("Box");
  QString style_ = QStringLiteral("Raised");
  QString align_ = QStringLiteral("None");
};

// A caption plate with a one-pixel raised bevel; takes no focus.
class TPanel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
  Q_PROPERTY(QString Alignment READ Alignment WRITE setAlignment)  // Center (default) or Left
  Q_PROPERTY(QColor PenColor READ PenColor WRITE setPenColor)
  Q_PROPERTY(QColor Color READ Color WRITE setColor)
  Q_PROPERTY(QString Align READ Align WRITE setAlign)
 public:
  explicit TPanel(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void setCaption(const QString& caption);
  QString Alignment() const { return alignment_; }
  void setAlignment(const QString& a);
  QColor PenColor() const { return penColor_; }
  void setPenColor(const QColor& c);
  QColor Color() const { return color_; }
  void setColor(const QColor& c);
  QString Align() const { return align_; }
  void setAlign(const QString& a) { align_ = a; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString alignment_ = QStringLiteral("Center");
  QColor penColor_;
  QColor color_;
  QString align_ = QStringLiteral("None");
};

// Static text without border, horizontally centred, drawn from the top.
class TLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
  Q_PROPERTY(QColor PenColor READ PenColor WRITE setPenColor)
  Q_PROPERTY(QColor Color READ Color WRITE setColor)
 public:
  explicit TLabel(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void setCaption(const QString& caption);
  QColor PenColor() const { return penColor_; }
  void setPenColor(const QColor& c);
  QColor Color() const { return color_; }
  void setColor(const QColor& c);

 private:
  // The colours as drawn: the ones set, or on a dark palette their readable stand-ins.
  void applyColours();
  QColor penColor_;
  QColor color_;
};

// A bordered bar Min..Max with a Position; shows its caption instead of a percentage, in the
// bar colour over the empty part and in the background colour over the filled part.
class TProgressBar : public QProgressBar {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
  Q_PROPERTY(int Min READ Min WRITE setMin)
  Q_PROPERTY(int Max READ Max WRITE setMax)
  Q_PROPERTY(int Position READ Position WRITE setPosition)
  Q_PROPERTY(QColor PenColor READ PenColor WRITE setPenColor)
  Q_PROPERTY(QColor Color READ Color WRITE setColor)
 public:
  explicit TProgressBar(QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  void setCaption(const QString& caption);
  int Min() const { return min_; }
  void setMin(int m);
  int Max() const { return max_; }
  void setMax(int m);
  int Position() const { return position_; }
  void setPosition(int p);
  QColor PenColor() const { return penColor_; }
  void setPenColor(const QColor& c) { penColor_ = c; update(); }
  QColor Color() const { return color_; }
  void setColor(const QColor& c) { color_ = c; update(); }

  // Filled share of the inner width in per cent, 0..100 (integer arithmetic).
  int FilledPercent() const;
  QString text() const override { return caption_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void syncValue();
  QString caption_;
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  QColor penColor_;
  QColor color_;
};

// A push button with a glyph and an optional caption.
class TBitBtn : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
  Q_PROPERTY(QString Glyph READ Glyph WRITE setGlyph)    // resource path of the picture
  Q_PROPERTY(QString Layout READ Layout WRITE setLayout)  // GlyphLeft (default) or GlyphTop
  // The window's default button (pressed by Return) and its cancel button (pressed by Esc); the
  // button looks the same either way.
  Q_PROPERTY(bool DefaultButton READ DefaultButton WRITE setDefaultButton)
  Q_PROPERTY(bool CancelButton READ CancelButton WRITE setCancelButton)
 public:
  explicit TBitBtn(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void setCaption(const QString& caption);
  QString Glyph() const { return glyph_; }
  void setGlyph(const QString& path);
  QString Layout() const { return layout_; }
  void setLayout(const QString& layout);
  bool DefaultButton() const { return defaultButton_; }
  void setDefaultButton(bool on) { defaultButton_ = on; }
  bool CancelButton() const { return cancelButton_; }
  void setCancelButton(bool on) { cancelButton_ = on; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool defaultButton_ = false;
  bool cancelButton_ = false;
  QString glyph_;
  QString layout_ = QStringLiteral("GlyphLeft");
};

// A status line with one text and a size grip at its right end.
class TStatusBar : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString SimpleText READ SimpleText WRITE setSimpleText)
 public:
  explicit TStatusBar(QWidget* parent = nullptr);
  QString SimpleText() const { return text(); }
  void setSimpleText(const QString& text);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QSizeGrip* grip_;
};

// A check box with its caption to the right.
class TCheckBox : public QCheckBox {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
  Q_PROPERTY(bool Checked READ Checked WRITE setChecked)
  Q_PROPERTY(QColor Color READ Color WRITE setColor)
 public:
  explicit TCheckBox(QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void setCaption(const QString& caption);
  bool Checked() const { return isChecked(); }
  // Does not fire the click handler.
  void setChecked(bool on);
  QColor Color() const { return color_; }
  void setColor(const QColor& c);

 private:
  QColor color_;
};

// A single-line edit field.
class TEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE setText)
  Q_PROPERTY(QColor PenColor READ PenColor WRITE setPenColor)
  Q_PROPERTY(QColor Color READ Color WRITE setColor)
  Q_PROPERTY(QString Alignment READ Alignment WRITE setAlignment)  // Left (default) or Center
 public:
  explicit TEdit(QWidget* parent = nullptr);
  QString Text() const { return text(); }
  void setText(const QString& text);
  QColor PenColor() const { return penColor_; }
  void setPenColor(const QColor& c);
  QColor Color() const { return color_; }
  // Background colour; also what the validating edit switches with the focus.
  void setColor(const QColor& c);
  QString Alignment() const { return alignment_; }
  void setAlignment(const QString& a);

 private:
  void applyColours();  // as TLabel's
  QColor penColor_;
  QColor color_;
  QString alignment_ = QStringLiteral("Left");
};

// Colour helpers shared by the components.
namespace platform {
QColor penOr(const QColor& c, const QWidget* w);       // c, or the window text colour
QColor backgroundOr(const QColor& c, const QWidget* w);  // c, or the dialog background

// An image file (glyph, icon) read in the format its suffix names: no image plug-in is loaded
// to guess it from the contents. A null pixmap when it cannot be read.
QPixmap LoadImageFile(const QString& path);
// An XPM picture from its C text: the text's quoted strings in order are the picture's lines.
// Null unless the header's size, colours and characters per pixel match the lines there are.
QImage XpmFromText(const QByteArray& text);
}  // namespace platform
