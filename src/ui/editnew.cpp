// SPDX-License-Identifier: GPL-3.0-or-later
// TEditN: the validating edit field (allowed characters, text/integer/float types, focus colours).
#include "editnew.h"

#include <QCoreApplication>
#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <optional>

#include "BeepTone.h"
#include "Conversions.h"
#include "MessageBoxes.h"

namespace {
const QColor kSilver(0xC6, 0xC6, 0xC6);

const QString kOverflowText = QStringLiteral("Overflow");
const QString kInfinityText = QStringLiteral("INF");
const QString kMalformedValidChars = QStringLiteral("ERROR");
constexpr int kMaxDecimals = 18;        // decimals of the fixed, number and currency forms
constexpr int kMaxGeneralDigits = 15;   // significant digits of the general form
constexpr int kMaxMantissaDigits = 18;  // mantissa digits of the exponent form

// The entry-field colour of the desktop: the background a plain line edit gets.
QColor entryFieldColour() { return QApplication::palette("QLineEdit").color(QPalette::Active, QPalette::Base); }

// "12-" -> "-12": the first minus sign goes to the front. In a float a "-" right after the
// exponent letter is the exponent's sign and stays where it is ("1e-5" is 0.00001).
QString withMinusInFront(QString text, bool exponentSignStays = false) {
  auto isExponentSign = [&](qsizetype at) {
    return exponentSignStays && at > 0 && (text.at(at - 1) == QLatin1Char('E') || text.at(at - 1) == QLatin1Char('e'));
  };
  qsizetype minus = text.indexOf(QLatin1Char('-'));
  while (minus >= 0 && isExponentSign(minus)) minus = text.indexOf(QLatin1Char('-'), minus + 1);
  if (minus > 0) {
    text.remove(minus, 1);
    text.prepend(QLatin1Char('-'));
  }
  return text;
}

// The exponent of an exponent-form number written with at least minDigits digits (and at
// least one): "1.5E+003" with 1 -> "1.5E+3", "1.5E+03" with 4 -> "1.5E+0003".
QString withExponentDigits(const QString& number, int minDigits, const QLocale& locale) {
  const qsizetype mark = number.lastIndexOf(QLatin1Char('E'), -1, Qt::CaseInsensitive);
  if (mark < 0) return number;  // INF, NAN
  const QString zero = locale.zeroDigit();
  qsizetype digitsStart = mark + 1;
  // The sign, whatever characters the locale writes it with.
  while (digitsStart < number.size() && !number.at(digitsStart).isDigit()) ++digitsStart;
  QString digits = number.mid(digitsStart);
  while (digits.size() > 1 && digits.startsWith(zero)) digits.remove(0, zero.size());
  const qsizetype missing = std::max<qsizetype>(0, std::max(minDigits, 1) - digits.size());
  return number.left(digitsStart) + zero.repeated(missing) + digits;
}
}  // namespace

TEditN::TEditN(QWidget* parent)
    : TEdit(parent), colorOnFocus_(entryFieldColour()), colorOnNotFocus_(kSilver) {
  setColor(colorOnNotFocus_);
}

TEditN::~TEditN() = default;

// ---- properties ----

void TEditN::set_EditType(int type) {
  switch (type) {
    case etText:
      digits_ = 0;
      precision_ = 0;
      valueFloat_ = 0.0;
      valueLongInt_ = 0;
      break;
    case etInteger:
      allowed_.clear();
      validChars_ = QStringLiteral("[]");
      firstCharUpper_ = false;
      digits_ = 0;
      precision_ = 0;
      break;
    case etFloat:
      allowed_.clear();
      validChars_ = QStringLiteral("[]");
      firstCharUpper_ = false;
      break;
    default:
      return;  // not a type: ignored
  }
  editType_ = type;
}

void TEditN::set_Digits(int n) {
  const auto value = static_cast<std::int16_t>(n);
  if (value != 0) set_EditType(etFloat);
  digits_ = value;
}

void TEditN::set_Precision(int n) {
  const auto value = static_cast<std::int16_t>(n);
  if (value != 0) set_EditType(etFloat);
  precision_ = value;
}

void TEditN::set_ValidChars(const QString& s) {
  const QString text = s.left(kMaxValidCharsLength);
  if (text != validChars_) {
    validChars_ = text;
    if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']'))) {
      validChars_ = kMalformedValidChars;
    } else {
      // Items are separated by "," and closed by "]"; within an item the last character counts,
      // ".." makes it a range, and 'x' quotes a character (so "['.',',']" allows "." and ",").
      const QList<uint> chars = text.toUcs4();
      char32_t first = 0;
      char32_t last = 0;
      bool range = false;
      bool scanned = false;
      for (qsizetype i = 1; i < chars.size(); ++i) {
        auto c = static_cast<char32_t>(chars[i]);
        if (c == U',' || c == U']') {
          if (scanned) addToSet(first, range ? last : first);
          first = last = 0;
          range = false;
          scanned = false;
          continue;
        }
        scanned = true;
        if (c == U'.') {
          range = true;
        } else if (c == U'\'') {
          if (i + 1 < chars.size()) c = static_cast<char32_t>(chars[i + 1]);
          i += 2;  // the quoted character and the closing quote
        }
        (range ? last : first) = c;
      }
    }
  }
  set_EditType(etText);
}

void TEditN::addToSet(char32_t from, char32_t to) {
  if (from <= to) allowed_.emplace_back(from, to);
}

bool TEditN::setContains(char32_t c) const {
  return std::any_of(allowed_.begin(), allowed_.end(),
                     [c](const auto& range) { return range.first <= c && c <= range.second; });
}

// ---- typed characters ----

std::optional<QString> TEditN::filterCharacter(char32_t c, const QString& text, bool atStart) const {
  const QString typed = QString::fromUcs4(&c, 1);
  const auto holds = [&text](char ch) { return text.contains(QLatin1Char(ch)); };
  switch (editType_) {
    case etInteger:
      if (c >= U'0' && c <= U'9') return typed;
      if (c == U'-' && !holds('-')) return typed;
      return std::nullopt;
    case etFloat: {
      if (c >= U'0' && c <= U'9') return typed;
      const QLocale locale;
      if (c == U',' || c == U'.') {
        if (holds(',') || holds('.') || text.contains(locale.decimalPoint())) return std::nullopt;
        return locale.decimalPoint();
      }
      if ((c == U'-' || c == U'E' || c == U'e') && !holds(static_cast<char>(c))) return typed;
      return std::nullopt;
    }
    default:
      if (!allowed_.empty() && !setContains(c)) return std::nullopt;
      if (firstCharUpper_ && atStart) return QLocale().toUpper(typed);
      return typed;
  }
}

QString TEditN::filterTyped(const QString& typed) {
  QString accepted;
  const QString current = text();
  const int start = hasSelectedText() ? selectionStart() : cursorPosition();
  for (const uint code : typed.toUcs4()) {
    const auto result = filterCharacter(static_cast<char32_t>(code), current + accepted,
                                        start == 0 && accepted.isEmpty());
    if (result)
      accepted += *result;
    else
      refuse();
  }
  return accepted;
}

void TEditN::refuse() {
  if (soundOnError_) platform::Beep(kRefusalToneHz, kRefusalToneMs);
}

// ---- keys ----

bool TEditN::event(QEvent* e) {
  // Tab and Shift+Tab are taken before the widget's own focus handling sees them, so that the
  // required check runs first.
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    const bool plainOrShift = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (plainOrShift && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
      navigate(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
      key->accept();
      return true;
    }
  }
  return TEdit::event(e);
}

void TEditN::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers modifiers = e->modifiers() & ~Qt::KeypadModifier;
  const bool shift = modifiers.testFlag(Qt::ShiftModifier);
  if ((modifiers & ~Qt::ShiftModifier) == 0) {
    switch (e->key()) {
      case Qt::Key_Return:  // Enter of the main keyboard
      case Qt::Key_Enter:   // Enter of the keypad
        navigate(!shift);
        e->accept();
        return;
      case Qt::Key_Down:
        navigate(true);
        e->accept();
        return;
      case Qt::Key_Up:
        navigate(false);
        e->accept();
        return;
      case Qt::Key_Escape:
        // An empty field has nothing to clear: the key goes on to the window (its Cancel).
        if (text().isEmpty()) {
          e->ignore();
          return;
        }
        clear();
        e->accept();
        return;
      default:
        break;
    }
  }

  // The keys the line edit would insert as text: printable, without Ctrl, Alt or Meta.
  const QString typed = e->text();
  const bool insertsText = !isReadOnly() && !typed.isEmpty() && typed.at(0).isPrint() &&
                           (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
  if (insertsText) {
    const QString accepted = filterTyped(typed);
    if (accepted.isEmpty()) {
      e->accept();  // refused: nothing is inserted, and nothing else sees the key
      return;
    }
    if (accepted != typed) {
      QKeyEvent replaced(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                         e->nativeModifiers(), accepted, e->isAutoRepeat(), static_cast<quint16>(e->count()),
                         e->device());
      TEdit::keyPressEvent(&replaced);
      e->setAccepted(replaced.isAccepted());
      return;
    }
  }
  TEdit::keyPressEvent(e);
}

void TEditN::inputMethodEvent(QInputMethodEvent* e) {
  // Text committed by an input method is typed text as well.
  const QString committed = e->commitString();
  if (!committed.isEmpty() && !isReadOnly()) {
    const QString accepted = filterTyped(committed);
    if (accepted != committed) {
      QInputMethodEvent replaced(e->preeditString(), e->attributes());
      replaced.setCommitString(accepted, e->replacementStart(), e->replacementLength());
      TEdit::inputMethodEvent(&replaced);
      e->setAccepted(replaced.isAccepted());
      return;
    }
  }
  TEdit::inputMethodEvent(e);
}

void TEditN::navigate(bool forward) {
  if (requiredField_ && text().isEmpty()) {
    platform::showMessage(QCoreApplication::translate("TEditN", "This field is required"));
    // The field keeps the focus. The box had taken it, and without a window manager nothing
    // gives the field's window the activation back when the box closes.
    if (!window()->isActiveWindow()) window()->activateWindow();
    setFocus(Qt::OtherFocusReason);
    showFocusColour();
    return;
  }
  focusNextPrevChild(forward);
}

// ---- focus ----

void TEditN::showFocusColour() { setColor(colorOnFocus_); }

void TEditN::focusInEvent(QFocusEvent* e) {
  TEdit::focusInEvent(e);
  showFocusColour();
}

void TEditN::focusOutEvent(QFocusEvent* e) {
  TEdit::focusOutEvent(e);
  // A popup of the field itself (its context menu) does not take the field's place.
  if (e->reason() == Qt::PopupFocusReason) return;
  setColor(colorOnNotFocus_);
  normalise();
}

// ---- normalisation on leaving ----

void TEditN::normalise() {
  if (text().isEmpty()) return;
  if (editType_ == etInteger)
    normaliseInteger(withMinusInFront(text()));
  else if (editType_ == etFloat)
    normaliseFloat(withMinusInFront(text(), /*exponentSignStays=*/true));
}

void TEditN::normaliseInteger(const QString& number) {
  // The program's text-to-integer rules (32 bits, wrapping); the text must read back the same,
  // so leading zeros, "-0", a lone "-" and numbers beyond 32 bits all end as "Overflow".
  std::int32_t value = 0;
  if (!TryStrToInt(number.toStdString(), value)) value = 0;
  valueLongInt_ = value;
  if (QString::number(value) != number) {
    valueLongInt_ = 0;
    setText(kOverflowText);
  } else if (number != text()) {
    setText(number);
  }
}

void TEditN::normaliseFloat(const QString& number) {
  // The locale's decimal separator and an exponent; no thousands separators.
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
  bool ok = false;
  const double value = locale.toDouble(number, &ok);
  if (!ok && std::isinf(value)) {
    // A well-formed number beyond the range of double.
    valueFloat_ = 0.0;
    setText(kInfinityText);
    return;
  }
  if (!ok || std::isnan(value)) {
    valueFloat_ = 0.0;
    clear();
    return;
  }
  valueFloat_ = value;
  const QString written = formatFloat(value);
  if (written.contains(QLatin1String("inf"), Qt::CaseInsensitive)) {
    valueFloat_ = 0.0;
    setText(kInfinityText);
  } else {
    setText(written);
  }
}

QString TEditN::formatFloat(double value) const {
  const QLocale locale;
  QLocale plain = locale;
  plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
  const int decimals = std::clamp<int>(digits_, 0, kMaxDecimals);
  switch (format_) {
    case ffExponent: {
      const int mantissaDigits = std::clamp<int>(precision_, 1, kMaxMantissaDigits);
      return withExponentDigits(plain.toString(value, 'E', mantissaDigits - 1), digits_, plain);
    }
    case ffFixed:
      return plain.toString(value, 'f', decimals);
    case ffNumber: {
      QLocale grouped = locale;
      grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
      return grouped.toString(value, 'f', decimals);
    }
    case ffCurrency:
      return locale.toCurrencyString(value, QString(), decimals);
    default:
      return plain.toString(value, 'G', std::clamp<int>(precision_, 1, kMaxGeneralDigits));
  }
}
