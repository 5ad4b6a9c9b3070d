// SPDX-License-Identifier: GPL-3.0-or-later
// TEditN: the validating edit field (allowed characters, text/integer/float types, focus colours).
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Components.h"

class QFocusEvent;
class QInputMethodEvent;
class QKeyEvent;

// A single-line edit field that
// - lets through only the typed characters its value type allows (text: the set given by
//   _ValidChars, or every character when that set is empty; integer; float),
// - normalises an integer or float text when it loses the focus,
// - refuses to be left empty by the keyboard when _RequiredField is set,
// - takes _ColorOnFocus as background while focused and _ColorOnNotFocus otherwise,
// - beeps on a refused character (unless _SoundOnError is off),
// - moves to the next field on Enter and Down, to the previous one on Up and Shift+Enter, and
//   clears itself on Esc (an empty field leaves Esc to its window, which cancels).
// Only typed characters are checked: text assigned by the program (or pasted) is taken as it is.
// Property setters keep the effects below, so the order in which a form description assigns the
// properties matters (_ValidChars assigned after _Digits turns a float field back into text).
class TEditN : public TEdit {
  Q_OBJECT
  Q_PROPERTY(QColor _ColorOnFocus READ ColorOnFocus WRITE set_ColorOnFocus)
  Q_PROPERTY(QColor _ColorOnNotFocus READ ColorOnNotFocus WRITE set_ColorOnNotFocus)
  Q_PROPERTY(int _Digits READ Digits WRITE set_Digits)
  Q_PROPERTY(int _EditType READ EditType WRITE set_EditType)
  Q_PROPERTY(bool _FirstCharUpper READ FirstCharUpper WRITE set_FirstCharUpper)
  Q_PROPERTY(int _Format READ Format WRITE set_Format)
  Q_PROPERTY(int _Precision READ Precision WRITE set_Precision)
  Q_PROPERTY(int _ValueLongInt READ ValueLongInt WRITE set_ValueLongInt)
  Q_PROPERTY(double _ValueFloat READ ValueFloat WRITE set_ValueFloat)
  Q_PROPERTY(QString _ValidChars READ ValidChars WRITE set_ValidChars)
  Q_PROPERTY(bool _RequiredField READ RequiredField WRITE set_RequiredField)
  Q_PROPERTY(bool _SoundOnError READ SoundOnError WRITE set_SoundOnError)

 public:
  // Values of _EditType.
  enum ValueType : int { etText = 0, etInteger = 1, etFloat = 2 };
  // Values of _Format: how a float value is written back into the field.
  enum FloatFormat : int {
    ffGeneral = 0,     // shortest form, at most _Precision (<= 15) significant digits
    ffExponent = 1,    // mantissa of _Precision digits, exponent of at least _Digits digits
    ffFixed = 2,       // _Digits decimals
    ffNumber = 3,      // _Digits decimals with thousands separators
    ffCurrency = 4,    // the locale's currency form with _Digits decimals
  };

  // The refusal tone.
  static constexpr int kRefusalToneHz = 100;
  static constexpr int kRefusalToneMs = 100;
  // Longest _ValidChars text kept; longer texts are cut.
  static constexpr int kMaxValidCharsLength = 255;

  explicit TEditN(QWidget* parent = nullptr);
  ~TEditN() override;

  QColor ColorOnFocus() const { return colorOnFocus_; }
  // Stored only; shows at the next gain of focus.
  void set_ColorOnFocus(const QColor& c) { colorOnFocus_ = c; }
  QColor ColorOnNotFocus() const { return colorOnNotFocus_; }
  // Stored only; shows at the next loss of focus.
  void set_ColorOnNotFocus(const QColor& c) { colorOnNotFocus_ = c; }

  int Digits() const { return digits_; }
  // A value other than 0 first makes the field a float field.
  void set_Digits(int n);
  int Precision() const { return precision_; }
  // A value other than 0 first makes the field a float field.
  void set_Precision(int n);

  int EditType() const { return editType_; }
  // 0 text: clears _Digits, _Precision and both values. 1 integer: empties the allowed set
  // (_ValidChars "[]"), clears _FirstCharUpper, _Digits and _Precision. 2 float: empties the
  // allowed set, clears _FirstCharUpper. Other values are ignored.
  void set_EditType(int type);

  bool FirstCharUpper() const { return firstCharUpper_; }
  void set_FirstCharUpper(bool on) { firstCharUpper_ = on; }
  int Format() const { return format_; }
  // 0..4 (FloatFormat); other values write like 0.
  void set_Format(int f) { format_ = f; }

  // Taken from the text when the field was last left; assigning them leaves the text alone.
  int ValueLongInt() const { return valueLongInt_; }
  void set_ValueLongInt(int v) { valueLongInt_ = v; }
  double ValueFloat() const { return valueFloat_; }
  void set_ValueFloat(double v) { valueFloat_ = v; }

  QString ValidChars() const { return validChars_; }
  // A set literal such as "[0..9]", "[a..z,A..Z]" or "['.',',']": its characters are added to
  // the allowed set (earlier ones stay). A text that is not enclosed in "[" and "]" reads back as
  // "ERROR" and leaves the set as it was. Always makes the field a text field afterwards.
  void set_ValidChars(const QString& s);

  bool RequiredField() const { return requiredField_; }
  void set_RequiredField(bool on) { requiredField_ = on; }
  bool SoundOnError() const { return soundOnError_; }
  void set_SoundOnError(bool on) { soundOnError_ = on; }

  // Whether the allowed set holds c (an empty set lets every character be typed).
  bool setContains(char32_t c) const;
  bool allowedSetEmpty() const { return allowed_.empty(); }

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  // The typed text that may be inserted (characters replaced where the type says so); refused
  // characters are left out, each with the refusal tone.
  QString filterTyped(const QString& typed);
  // One typed character against the text it would join (atStart: it would go to position 0);
  // nothing when refused.
  std::optional<QString> filterCharacter(char32_t c, const QString& text, bool atStart) const;
  void refuse();
  // Leaves the field by the keyboard, unless it is required and empty.
  void navigate(bool forward);
  void showFocusColour();
  void normalise();
  void normaliseInteger(const QString& number);
  void normaliseFloat(const QString& number);
  QString formatFloat(double value) const;
  void addToSet(char32_t from, char32_t to);

  QColor colorOnFocus_;
  QColor colorOnNotFocus_;
  std::int16_t digits_ = 0;
  std::int16_t precision_ = 0;
  int editType_ = etText;
  bool firstCharUpper_ = false;
  int format_ = ffGeneral;
  std::int32_t valueLongInt_ = 0;
  double valueFloat_ = 0.0;  // double: Qt's number conversions work in double precision
  QString validChars_ = QStringLiteral("[]");
  bool requiredField_ = false;
  bool soundOnError_ = true;
  // The allowed set as closed ranges of code points; empty: every character allowed.
  std::vector<std::pair<char32_t, char32_t>> allowed_;
};
