// SPDX-License-Identifier: GPL-3.0-or-later
// The validating edit field: allowed sets, typed characters, leaving normalisation, keys, colours, tone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAudioDevice>
#include <QLocale>
#include <QMediaDevices>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "BeepTone.h"
#include "TonePlayer.h"
#include "MessageBoxes.h"
#include "editnew.h"

namespace {

// Background a fresh field shows without focus; the tests compare it with the palette's Base role
// to tell which of the two colour properties is applied.
const QColor kSilver(0xC6, 0xC6, 0xC6);
// Exact text the message box must carry when a required field is left empty by keyboard; it is
// compared both with the hook's recorded text and with the real QMessageBox text.
const QString kRequired = QStringLiteral("This field is required");

// Reads the Base role because that is the role the field's colour properties are expected to
// change; comparing it with kSilver or entryFieldColour() shows which colour is in force.
QColor background(const QWidget& w) { return w.palette().color(QPalette::Base); }
// The desktop's entry-field colour, as a plain line edit shows it.
QColor entryFieldColour() { return QLineEdit().palette().color(QPalette::Base); }

// Records tone requests and message boxes instead of sounding and showing them; sets a known
// locale and restores everything afterwards.
class Recorders {
 public:
  // The default locale is English (United States) so that float tests see "." as decimal
  // separator, "," for grouping and "$" for currency. Both hooks capture this object, so it must
  // outlive every event that can fire them. The box hook answers Ok at once, so no modal box
  // blocks a test.
  explicit Recorders(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates)) {
    QLocale::setDefault(locale);
    platform::setBeepHook([this](int hz, int ms) { tones.emplace_back(hz, ms); });
    platform::setBoxHook([this](platform::BoxKind kind, const QString&, const QString& text) {
      boxes.emplace_back(kind, text);
      return platform::BoxResult::Ok;
    });
  }
  // Clears both hooks with empty functions so later tests sound and show for real again. It then
  // restores the locale held in previous_.
  ~Recorders() {
    platform::setBeepHook({});
    platform::setBoxHook({});
    QLocale::setDefault(previous_);
  }
  // Copying is deleted because the installed hooks capture this; a copy would record into the
  // original object.
  Recorders(const Recorders&) = delete;
  Recorders& operator=(const Recorders&) = delete;

  // One (hz, ms) pair per tone request, in request order; refused characters are expected to
  // request (100, 100) each.
  std::vector<std::pair<int, int>> tones;
  // Kind and text of each box in order; the title argument is dropped.
  std::vector<std::pair<platform::BoxKind, QString>> boxes;

 private:
  // Default-constructed before the constructor body calls setDefault, so it holds the locale that
  // was default before this object existed.
  QLocale previous_;
};

// A shown, active window with three fields and a button, in that focus order.
class FieldWindow {
 public:
  // Each field is parented to the window, which owns them, so the raw pointers stay valid as long
  // as window does. Fields 0, 1, 2 and then the button are created and added in this order, which
  // gives the focus order the key tests depend on. Callers must check ready() before sending keys.
  FieldWindow() {
    auto* layout = new QVBoxLayout(&window);
    for (auto*& field : fields) {
      field = new TEditN(&window);
      layout->addWidget(field);
    }
    button = new QPushButton(QStringLiteral("OK"), &window);
    layout->addWidget(button);
    window.show();
    window.activateWindow();
  }
  // Waits until the window is reported active and returns false on timeout; every test asserts it
  // so no key events go to an inactive window.
  bool ready() { return QTest::qWaitForWindowActive(&window); }
  // Puts the focus into field i the way the keyboard would.
  void focus(int i) {
    // TabFocusReason makes the field see keyboard entry. processEvents lets the focus events run,
    // so the colour change and the previous field's leaving normalisation are done before the
    // caller checks anything.
    fields[static_cast<std::size_t>(i)]->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  // Index of the field holding the focus, or -1 when none does, for example when the button has
  // it.
  int focusedField() const {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i]->hasFocus()) return static_cast<int>(i);
    return -1;
  }
  // No bounds check: i must be 0, 1 or 2.
  TEditN& at(int i) { return *fields[static_cast<std::size_t>(i)]; }

  QWidget window;
  // Value-initialised to null pointers and filled in the constructor.
  std::array<TEditN*, 3> fields{};
  // Last in focus order, so leaving field 2 forwards lands here.
  QPushButton* button = nullptr;
};

// A key pressed where the focus is, as the keyboard delivers it.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Sends to whatever widget holds the focus, so a key that moves the focus goes where the
  // keyboard would send it. A failed ASSERT_NE ends only this void helper; the calling test
  // carries on.
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QTest::keyClick(target, key, modifiers);
}

// Types text as key clicks; characters beyond ASCII arrive with their Latin-1 key code.
void typeText(QWidget* target, const QString& text) {
  // ASCII characters go through keyClick, which derives key code and text from the char. Other
  // characters are sent with the upper-case code unit as key code and the character itself as
  // text. For example, 'ä' (0xE4) arrives with key 0xC4 and text "ä".
  for (const QChar ch : text) {
    if (ch.unicode() < 0x80)
      QTest::keyClick(target, ch.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(ch.toUpper().unicode()), QString(ch),
                          Qt::NoModifier);
  }
}

// ---------------------------------------------------------------------------------------------
// Properties

TEST(EditNProperties, DefaultsOfAFreshField) {
  // A field that is never shown or focused; the silver background must already be set by
  // construction.
  TEditN edit;
  EXPECT_EQ(edit.ColorOnNotFocus(), kSilver);
  EXPECT_EQ(edit.ColorOnFocus(), entryFieldColour());
  EXPECT_EQ(background(edit), kSilver);  // applied at creation
  EXPECT_EQ(edit.Digits(), 0);
  EXPECT_EQ(edit.EditType(), TEditN::etText);
  EXPECT_FALSE(edit.FirstCharUpper());
  EXPECT_EQ(edit.Format(), TEditN::ffGeneral);
  EXPECT_EQ(edit.Precision(), 0);
  EXPECT_EQ(edit.ValueLongInt(), 0);
  EXPECT_EQ(edit.ValueFloat(), 0.0);
  // "[]" together with an empty set means no filtering at all, as the ValidChars table expects for
  // "[]".
  EXPECT_EQ(edit.ValidChars(), QStringLiteral("[]"));
  EXPECT_TRUE(edit.allowedSetEmpty());
  EXPECT_FALSE(edit.RequiredField());
  EXPECT_TRUE(edit.SoundOnError());
}

// Each setProperty must return true, which happens only when the name is a declared property.
// Setting _Digits to 3 is expected to switch _EditType to float, and setting _EditType to 1
// afterwards to clear _Digits again.
TEST(EditNProperties, PublishedUnderTheirFormNames) {
  // A form description assigns them by name (uic with stdset="0" goes through setProperty).
  TEditN edit;
  EXPECT_TRUE(edit.setProperty("_ValidChars", QStringLiteral("[0..9]")));
  EXPECT_TRUE(edit.setProperty("_RequiredField", true));
  EXPECT_TRUE(edit.setProperty("_SoundOnError", false));
  EXPECT_TRUE(edit.setProperty("_FirstCharUpper", true));
  EXPECT_TRUE(edit.setProperty("_ColorOnFocus", QColor(Qt::yellow)));
  EXPECT_TRUE(edit.setProperty("_ColorOnNotFocus", QColor(Qt::gray)));
  EXPECT_TRUE(edit.setProperty("_Format", 2));
  EXPECT_TRUE(edit.setProperty("_ValueLongInt", 5));
  EXPECT_TRUE(edit.setProperty("_ValueFloat", 2.5));
  EXPECT_EQ(edit.property("_ValidChars").toString(), QStringLiteral("[0..9]"));
  EXPECT_TRUE(edit.property("_RequiredField").toBool());
  EXPECT_FALSE(edit.property("_SoundOnError").toBool());
  EXPECT_TRUE(edit.property("_FirstCharUpper").toBool());
  EXPECT_EQ(edit.property("_ColorOnFocus").value<QColor>(), QColor(Qt::yellow));
  EXPECT_EQ(edit.property("_ColorOnNotFocus").value<QColor>(), QColor(Qt::gray));
  EXPECT_EQ(edit.property("_Format").toInt(), 2);
  EXPECT_EQ(edit.property("_ValueLongInt").toInt(), 5);
  EXPECT_EQ(edit.property("_ValueFloat").toDouble(), 2.5);
  EXPECT_TRUE(edit.setProperty("_Digits", 3));
  EXPECT_EQ(edit.property("_EditType").toInt(), TEditN::etFloat);
  EXPECT_TRUE(edit.setProperty("_Precision", 7));
  EXPECT_EQ(edit.property("_Precision").toInt(), 7);
  EXPECT_TRUE(edit.setProperty("_EditType", 1));
  EXPECT_EQ(edit.property("_Digits").toInt(), 0);
}

// The type depends on the order of assignments: the last of _Digits/_Precision (nonzero) or
// _ValidChars decides.
TEST(EditNProperties, DigitsOrPrecisionMakeAFloatFieldAndValidCharsATextFieldAgain) {
  TEditN edit;
  edit.set_Digits(2);
  EXPECT_EQ(edit.EditType(), TEditN::etFloat);
  EXPECT_EQ(edit.Digits(), 2);
  edit.set_Precision(6);
  EXPECT_EQ(edit.Precision(), 6);
  // _ValidChars after _Digits: back to text, which clears digits and precision.
  edit.set_ValidChars(QStringLiteral("[0..9]"));
  EXPECT_EQ(edit.EditType(), TEditN::etText);
  EXPECT_EQ(edit.Digits(), 0);
  EXPECT_EQ(edit.Precision(), 0);
  // In the other order the float field stays float; the allowed set is emptied.
  edit.set_Precision(4);
  EXPECT_EQ(edit.EditType(), TEditN::etFloat);
  EXPECT_EQ(edit.ValidChars(), QStringLiteral("[]"));
  EXPECT_TRUE(edit.allowedSetEmpty());
  // Zero does not switch the type.
  TEditN text;
  text.set_Digits(0);
  text.set_Precision(0);
  EXPECT_EQ(text.EditType(), TEditN::etText);
}

// Sets up every property first, then checks what each set_EditType value keeps and what it clears.
TEST(EditNProperties, EditTypeEffects) {
  TEditN edit;
  edit.set_ValidChars(QStringLiteral("[a..c]"));
  edit.set_FirstCharUpper(true);
  edit.set_Digits(3);  // float now; the set was emptied on the way
  edit.set_Precision(5);
  edit.set_ValueFloat(1.5);
  edit.set_ValueLongInt(9);

  // Assigning the type the field already has keeps digits, precision and the float value.
  edit.set_EditType(TEditN::etFloat);  // float: digits and precision stay
  EXPECT_EQ(edit.Digits(), 3);
  EXPECT_EQ(edit.Precision(), 5);
  EXPECT_EQ(edit.ValueFloat(), 1.5);

  edit.set_EditType(TEditN::etText);  // text: numbers and values cleared
  EXPECT_EQ(edit.EditType(), TEditN::etText);
  EXPECT_EQ(edit.Digits(), 0);
  EXPECT_EQ(edit.Precision(), 0);
  EXPECT_EQ(edit.ValueFloat(), 0.0);
  EXPECT_EQ(edit.ValueLongInt(), 0);

  edit.set_ValidChars(QStringLiteral("[x..z]"));
  edit.set_FirstCharUpper(true);
  edit.set_Format(TEditN::ffFixed);
  edit.set_ValueLongInt(4);
  // The integer type drops the allowed set and FirstCharUpper but keeps values and Format.
  edit.set_EditType(TEditN::etInteger);  // integer: set emptied, "[]", no upper case
  EXPECT_EQ(edit.EditType(), TEditN::etInteger);
  EXPECT_TRUE(edit.allowedSetEmpty());
  EXPECT_EQ(edit.ValidChars(), QStringLiteral("[]"));
  EXPECT_FALSE(edit.FirstCharUpper());
  EXPECT_EQ(edit.ValueLongInt(), 4);  // values stay
  EXPECT_EQ(edit.Format(), TEditN::ffFixed);

  // An out-of-range value is ignored and leaves the current type unchanged.
  edit.set_EditType(7);  // not a type
  EXPECT_EQ(edit.EditType(), TEditN::etInteger);
}

// Reassigning an identical literal still runs the text-type reset, so ValueLongInt 12 drops to 0,
// while the set stays {a}.
TEST(EditNProperties, AssigningTheSameValidCharsOnlyResetsTheType) {
  TEditN edit;
  edit.set_ValidChars(QStringLiteral("[a]"));
  edit.set_ValueLongInt(12);
  edit.set_ValidChars(QStringLiteral("[a]"));
  EXPECT_EQ(edit.ValueLongInt(), 0);
  EXPECT_TRUE(edit.setContains(U'a'));
  EXPECT_FALSE(edit.setContains(U'b'));
}

// ---------------------------------------------------------------------------------------------
// _ValidChars: the characters a set literal allows

struct SetCase {
  // The set literal, assigned through set_ValidChars.
  const char* literal;
  // Expected members in ascending code order, because the test collects them by scanning codes
  // upward.
  const char* allowed;  // exactly the characters of the set among the codes 0..0x17F
};

// Lets gtest name a failing parameter by its literal instead of raw bytes.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.literal; }

class ValidCharsTable : public ::testing::TestWithParam<SetCase> {};

// Scans the codes 0..0x17F and appends each allowed one, so the result is sorted. That is why
// "['.',',']" expects ",." (',' is 0x2C and '.' is 0x2E). The literal must also read back
// unchanged.
TEST_P(ValidCharsTable, AllowsExactlyTheseCharacters) {
  const SetCase c = GetParam();
  TEditN edit;
  edit.set_ValidChars(QString::fromUtf8(c.literal));
  EXPECT_EQ(edit.ValidChars(), QString::fromUtf8(c.literal));
  QString allowed;
  for (char32_t ch = 0; ch < 0x180; ++ch)
    if (edit.setContains(ch)) allowed += QChar(static_cast<char16_t>(ch));
  EXPECT_EQ(allowed, QString::fromLatin1(c.allowed));
}

// Worked cases: quoted and bare items, ranges, several items in one set, empty items and a
// reversed range.
INSTANTIATE_TEST_SUITE_P(
    Literals, ValidCharsTable,
    ::testing::Values(SetCase{"[0..9]", "0123456789"},
                      SetCase{"[a..z,A..Z]", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
                      SetCase{"[+,-]", "+-"},
                      SetCase{"['.',',']", ",."},
                      SetCase{"[',']", ","},
                      SetCase{"['a'..'c',x]", "abcx"},
                      SetCase{"[a..c,x..z]", "abcxyz"},
                      SetCase{"[ab]", "b"},        // the last character of an item counts
                      SetCase{"[a,]", "a"},        // an empty item adds nothing
                      SetCase{"[,,q,,]", "q"},
                      SetCase{"[]", ""},           // nothing: every character may be typed
                      SetCase{"[c..a]", ""},       // start after end: none
                      SetCase{"[0..9,a]", "0123456789a"}));

// Each well-formed literal adds to the set and never replaces it. After "[a..c]" and "[x..z]" six
// letters pass, and a later "[]" removes none of them.
TEST(ValidChars, AccumulateOverAssignments) {
  TEditN edit;
  edit.set_ValidChars(QStringLiteral("[a..c]"));
  edit.set_ValidChars(QStringLiteral("[x..z]"));
  for (char32_t ch : {U'a', U'b', U'c', U'x', U'y', U'z'}) EXPECT_TRUE(edit.setContains(ch)) << char(ch);
  for (char32_t ch : {U'd', U'w', U'A', U'0'}) EXPECT_FALSE(edit.setContains(ch)) << char(ch);
  edit.set_ValidChars(QStringLiteral("[]"));  // leaves the set as it was
  EXPECT_TRUE(edit.setContains(U'a'));
  EXPECT_TRUE(edit.setContains(U'z'));
  EXPECT_FALSE(edit.setContains(U'm'));
}

// Each malformed text, including a null QString, makes ValidChars read "ERROR" and leaves the
// previously built digit set untouched. On a fresh field the set stays empty, which means no
// filtering.
TEST(ValidChars, MalformedTextReadsBackErrorAndKeepsTheSet) {
  TEditN digits;
  digits.set_ValidChars(QStringLiteral("[0..9]"));
  for (const QString& bad : {QStringLiteral("0..9"), QStringLiteral("[0..9"), QStringLiteral("0..9]"), QString()}) {
    digits.set_ValidChars(bad);
    EXPECT_EQ(digits.ValidChars(), QStringLiteral("ERROR")) << bad.toStdString();
    EXPECT_TRUE(digits.setContains(U'5'));
    EXPECT_FALSE(digits.setContains(U'a'));
  }
  TEditN fresh;
  fresh.set_ValidChars(QStringLiteral("0..9"));
  EXPECT_EQ(fresh.ValidChars(), QStringLiteral("ERROR"));
  EXPECT_TRUE(fresh.allowedSetEmpty());
}

// The literal is 302 characters long; keeping the first 255 keeps '[' and 254 'a's but loses ']',
// so it counts as malformed.
TEST(ValidChars, LongTextIsCutTo255Characters) {
  TEditN edit;
  const QString longList = QLatin1Char('[') + QString(300, QLatin1Char('a')) + QLatin1Char(']');
  edit.set_ValidChars(longList);
  EXPECT_EQ(edit.ValidChars(), QStringLiteral("ERROR"));  // the "]" was cut off
}

// ---------------------------------------------------------------------------------------------
// Typed characters

struct TypingCase {
  // Text type is selected via set_ValidChars; any other type via set_EditType.
  int editType;
  const char* validChars;  // for the text type
  bool firstCharUpper;
  // Assigned through setText, so it bypasses the filter.
  const char* before;      // assigned text, cursor at its end unless cursorAtStart
  bool cursorAtStart;
  // Latin-1 bytes, converted with fromLatin1 and sent through typeText.
  const char* typed;       // Latin-1
  // UTF-8, so "\xC3\x84" is 'Ä'.
  const char* after;       // UTF-8
  // Expected number of tone requests, one per refused character.
  int refused;
};

void PrintTo(const TypingCase& c, std::ostream* os) {
  *os << "type " << c.editType << " " << c.validChars << " typing " << c.typed;
}

class TypedCharacterTable : public ::testing::TestWithParam<TypingCase> {};

// The type or set is chosen first, then FirstCharUpper, then the text, and only then the focus, so
// the assigned text is never filtered. Every refusal must request exactly one (100, 100) tone.
TEST_P(TypedCharacterTable, PassTheFilterOfTheType) {
  const TypingCase c = GetParam();
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  TEditN& edit = w.at(0);
  if (c.editType == TEditN::etText)
    edit.set_ValidChars(QString::fromLatin1(c.validChars));
  else
    edit.set_EditType(c.editType);
  edit.set_FirstCharUpper(c.firstCharUpper);
  edit.setText(QString::fromUtf8(c.before));
  w.focus(0);
  edit.setCursorPosition(c.cursorAtStart ? 0 : static_cast<int>(edit.text().size()));
  typeText(&edit, QString::fromLatin1(c.typed));
  EXPECT_EQ(edit.text(), QString::fromUtf8(c.after));
  EXPECT_EQ(recorders.tones.size(), static_cast<std::size_t>(c.refused));
  for (const auto& tone : recorders.tones) EXPECT_EQ(tone, std::make_pair(100, 100));
}

// Traced example: integer "-5", cursor at the start, typing "-7" refuses '-' because a sign is
// already there and inserts '7' at position 0, giving "7-5" with one tone. Integer "12-3-a."
// refuses the second '-', 'a' and '.'.
INSTANTIATE_TEST_SUITE_P(
    PerType, TypedCharacterTable,
    ::testing::Values(
        TypingCase{TEditN::etText, "[0..9]", false, "", false, "a-+7", "7", 3},
        TypingCase{TEditN::etText, "[]", false, "", false, "Hello, World! 1-2", "Hello, World! 1-2", 0},
        TypingCase{TEditN::etText, "0..9", false, "", false, "x+7", "x+7", 0},  // "ERROR", empty set
        TypingCase{TEditN::etText, "[a..c,x..z]", false, "", false, "abcdwxyz", "abcxyz", 2},
        TypingCase{TEditN::etText, "[a..z]", true, "", false, "abc", "Abc", 0},
        TypingCase{TEditN::etText, "[]", true, "bc", true, "\xE4", "\xC3\x84" "bc", 0},  // ä -> Ä at the start
        TypingCase{TEditN::etText, "[]", true, "x", false, "y", "xy", 0},  // not at the start
        TypingCase{TEditN::etInteger, "", false, "", false, "12-3-a.", "12-3", 3},
        TypingCase{TEditN::etInteger, "", false, "-5", true, "-7", "7-5", 1},  // sign already there
        TypingCase{TEditN::etFloat, "", false, "", false, "1.5e-3E.,x-eE", "1.5e-3E", 6},
        TypingCase{TEditN::etFloat, "", false, "", false, ",25", ".25", 0},  // "," becomes the separator
        TypingCase{TEditN::etFloat, "", false, "2,5", false, ".", "2,5", 1}));  // assigned "," counts

// With the German locale, a typed '.' is inserted as ','. After "3,14", both '.' and ',' of ".,5"
// are refused as second separators, giving two tones and then the '5'.
TEST(TypedCharacters, CommaLocaleInsertsCommaAndRefusesASecondSeparator) {
  Recorders recorders(QLocale(QLocale::German, QLocale::Germany));
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  TEditN& edit = w.at(0);
  edit.set_EditType(TEditN::etFloat);
  w.focus(0);
  QTest::keyClicks(&edit, QStringLiteral("3.14"));
  EXPECT_EQ(edit.text(), QStringLiteral("3,14"));
  EXPECT_TRUE(recorders.tones.empty());
  QTest::keyClicks(&edit, QStringLiteral(".,5"));
  EXPECT_EQ(edit.text(), QStringLiteral("3,145"));
  EXPECT_EQ(recorders.tones.size(), 2U);
}

// Same input as the first table case, filtered the same way, but SoundOnError false suppresses all
// three tones.
TEST(TypedCharacters, RefusalIsSilentWithoutSound) {
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  TEditN& edit = w.at(0);
  edit.set_ValidChars(QStringLiteral("[0..9]"));
  edit.set_SoundOnError(false);
  w.focus(0);
  QTest::keyClicks(&edit, QStringLiteral("a-+7"));
  EXPECT_EQ(edit.text(), QStringLiteral("7"));
  EXPECT_TRUE(recorders.tones.empty());
}

// setText puts in "+008" despite the digit-only set. Leaving does not touch a text field, and the
// required check passes because the text is not empty.
TEST(TypedCharacters, AssignedTextIsNotFiltered) {
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  TEditN& edit = w.at(0);
  edit.set_ValidChars(QStringLiteral("[0..9]"));
  edit.set_RequiredField(true);
  edit.setText(QStringLiteral("+008"));
  EXPECT_EQ(edit.text(), QStringLiteral("+008"));
  w.focus(0);
  pressKey(Qt::Key_Tab);  // leaving a text field changes nothing
  EXPECT_EQ(w.focusedField(), 1);
  EXPECT_EQ(edit.text(), QStringLiteral("+008"));
  EXPECT_TRUE(recorders.tones.empty());
}

// Traced: "123", Backspace gives "12", Home then Delete gives "2", Right puts the cursor after
// '2', and '9' gives "29", with no tone for any control key.
TEST(TypedCharacters, ControlKeysAreNotFiltered) {
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  TEditN& edit = w.at(0);
  edit.set_EditType(TEditN::etInteger);
  edit.setText(QStringLiteral("123"));
  w.focus(0);
  edit.setCursorPosition(3);
  pressKey(Qt::Key_Backspace);
  pressKey(Qt::Key_Home);
  pressKey(Qt::Key_Delete);
  pressKey(Qt::Key_Right);
  QTest::keyClicks(&edit, QStringLiteral("9"));
  EXPECT_EQ(edit.text(), QStringLiteral("29"));
  EXPECT_TRUE(recorders.tones.empty());
}

// An input-method commit is filtered character by character: "4x2" loses 'x' with one tone.
TEST(TypedCharacters, InputMethodCommitsAreFilteredToo) {
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  TEditN& edit = w.at(0);
  edit.set_ValidChars(QStringLiteral("[0..9]"));
  w.focus(0);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("4x2"));
  QApplication::sendEvent(&edit, &commit);
  EXPECT_EQ(edit.text(), QStringLiteral("42"));
  EXPECT_EQ(recorders.tones.size(), 1U);
}

// ---------------------------------------------------------------------------------------------
// Normalisation when the field is left

struct IntegerCase {
  // Text assigned before entering and leaving the field.
  const char* text;
  // Text expected after leaving.
  const char* after;
  // ValueLongInt expected after leaving.
  int value;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class IntegerLeavingTable : public ::testing::TestWithParam<IntegerCase> {};

// ValueLongInt is preset to -777, so the empty-text case can show that leaving changes nothing.
// Focusing field 0 and then field 1 runs the leaving normalisation once.
TEST_P(IntegerLeavingTable, ReadsBackOrOverflows) {
  const IntegerCase c = GetParam();
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  TEditN& edit = w.at(0);
  edit.set_EditType(TEditN::etInteger);
  edit.set_ValueLongInt(-777);
  edit.setText(QString::fromLatin1(c.text));
  w.focus(0);
  w.focus(1);
  EXPECT_EQ(edit.text(), QString::fromLatin1(c.after));
  EXPECT_EQ(edit.ValueLongInt(), c.value);
}

// A trailing or inner '-' moves to the front ("12-" gives -12). Leading zeros, "-0", a lone sign,
// '+', letters and out-of-range values all give "Overflow" and 0. The minimum is written
// -2147483647 - 1 because 2147483648 does not fit in an int.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntegerLeavingTable,
    ::testing::Values(IntegerCase{"12-", "-12", -12},
                      IntegerCase{"1-2", "-12", -12},
                      IntegerCase{"42", "42", 42},
                      IntegerCase{"0", "0", 0},
                      IntegerCase{"007", "Overflow", 0},
                      IntegerCase{"-0", "Overflow", 0},
                      IntegerCase{"-", "Overflow", 0},
                      IntegerCase{"2147483647", "2147483647", 2147483647},
                      IntegerCase{"-2147483648", "-2147483648", -2147483647 - 1},
                      IntegerCase{"2147483648", "Overflow", 0},
                      IntegerCase{"4294967338", "Overflow", 0},  // wraps to 42 in 32 bits
                      IntegerCase{"99999999999", "Overflow", 0},
                      IntegerCase{"+008", "Overflow", 0},
                      IntegerCase{"12a", "Overflow", 0},
                      IntegerCase{"Overflow", "Overflow", 0},
                      IntegerCase{"", "", -777}));  // empty: nothing happens

// Format, precision and digits are assigned in this order; then the text is normalised on leaving.
struct FloatCase {
  int format;
  int precision;
  int digits;
  const char* text;
  const char* after;
  double value;
};

void PrintTo(const FloatCase& c, std::ostream* os) {
  *os << "format " << c.format << " precision " << c.precision << " digits " << c.digits << " \"" << c.text << '"';
}

class FloatLeavingTable : public ::testing::TestWithParam<FloatCase> {};

// set_Digits(0) leaves the float type set just before in place. ValueFloat is preset to -777 so
// the empty-text case can show it untouched.
TEST_P(FloatLeavingTable, IsWrittenInItsFormat) {
  const FloatCase c = GetParam();
  Recorders recorders;  // English (United States)
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  TEditN& edit = w.at(0);
  edit.set_EditType(TEditN::etFloat);
  edit.set_Format(c.format);
  edit.set_Precision(c.precision);
  edit.set_Digits(c.digits);
  edit.set_ValueFloat(-777.0);
  edit.setText(QString::fromUtf8(c.text));
  w.focus(0);
  w.focus(1);
  EXPECT_EQ(edit.text(), QString::fromUtf8(c.after));
  EXPECT_DOUBLE_EQ(edit.ValueFloat(), c.value);
}

// Traced: ffExponent, precision 4, digits 2, "1234.56" gives "1.235E+03". Four significant digits
// are used, and digits is the minimum exponent width ("E+3" with 0, "E-0002" with 4). ffGeneral
// with precision 3 shows "3.14" but keeps 3.14159 as value. Unreadable text leaves "" and value 0.
INSTANTIATE_TEST_SUITE_P(
    Formats, FloatLeavingTable,
    ::testing::Values(FloatCase{TEditN::ffGeneral, 15, 0, "1.5-", "-1.5", -1.5},
                      FloatCase{TEditN::ffGeneral, 3, 0, "3.14159", "3.14", 3.14159},
                      FloatCase{TEditN::ffGeneral, 15, 0, "12345.5", "12345.5", 12345.5},
                      FloatCase{TEditN::ffGeneral, 15, 0, "1e20", "1E+20", 1e20},
                      FloatCase{TEditN::ffGeneral, 20, 0, "0.1", "0.1", 0.1},  // at most 15 digits
                      FloatCase{TEditN::ffGeneral, 15, 0, "1e-5", "1E-05", 1e-5},  // the exponent's sign stays
                      FloatCase{TEditN::ffGeneral, 15, 0, "2.5E-3-", "-0.0025", -2.5e-3},  // only the other "-" moves
                      FloatCase{TEditN::ffExponent, 4, 2, "1234.56", "1.235E+03", 1234.56},
                      FloatCase{TEditN::ffExponent, 4, 0, "1234.56", "1.235E+3", 1234.56},
                      FloatCase{TEditN::ffExponent, 2, 4, "-0.05", "-5.0E-0002", -0.05},
                      FloatCase{TEditN::ffFixed, 0, 2, "1234.5", "1234.50", 1234.5},
                      FloatCase{TEditN::ffFixed, 0, 0, "2.5e1", "25", 25.0},
                      FloatCase{TEditN::ffNumber, 0, 2, "1234567.891", "1,234,567.89", 1234567.891},
                      FloatCase{TEditN::ffCurrency, 0, 2, "1234.5", "$1,234.50", 1234.5},
                      FloatCase{TEditN::ffGeneral, 15, 0, "1e999", "INF", 0.0},
                      FloatCase{TEditN::ffGeneral, 15, 0, "-", "", 0.0},
                      FloatCase{TEditN::ffGeneral, 15, 0, "1.2.3", "", 0.0},
                      FloatCase{TEditN::ffGeneral, 15, 0, "1,234", "", 0.0},  // no thousands separators
                      FloatCase{TEditN::ffGeneral, 15, 0, "", "", -777.0}));

// set_Digits(2) alone makes the field float. The typed "3.5" arrives as "3,5" and leaves as
// "3,50". Then ffNumber with one digit rounds 1234567.85 to "1.234.567,9", using '.' for grouping.
TEST(FloatOnLeaving, CommaLocaleReadsAndWritesTheComma) {
  Recorders recorders(QLocale(QLocale::German, QLocale::Germany));
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  TEditN& edit = w.at(0);
  edit.set_Digits(2);
  edit.set_Format(TEditN::ffFixed);
  w.focus(0);
  QTest::keyClicks(&edit, QStringLiteral("3.5"));
  w.focus(1);
  EXPECT_EQ(edit.text(), QStringLiteral("3,50"));
  EXPECT_DOUBLE_EQ(edit.ValueFloat(), 3.5);

  edit.set_Format(TEditN::ffNumber);
  edit.set_Digits(1);
  edit.setText(QStringLiteral("1234567,85e0"));
  w.focus(0);
  w.focus(1);
  EXPECT_EQ(edit.text(), QStringLiteral("1.234.567,9"));
}

// ---------------------------------------------------------------------------------------------
// Keys and focus

struct MoveCase {
  // Key pressed in the middle field.
  Qt::Key key;
  // Modifiers sent with the key.
  Qt::KeyboardModifiers modifiers;
  // Field index expected to hold the focus afterwards.
  int to;  // from the middle field (1)
};

// Names the parameter by its key sequence text, for example "Shift+Up".
void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << QKeySequence(QKeyCombination(c.modifiers, c.key)).toString().toStdString();
}

class KeyMoveTable : public ::testing::TestWithParam<MoveCase> {};

// The middle field holds text, so the required check cannot interfere. Return, keypad Enter, Down
// and Tab go forward; Up, Backtab and the Shift forms of Return and Enter go back. Shift+Down
// still goes forward. Text, boxes and tones must stay unchanged.
TEST_P(KeyMoveTable, ToTheNextOrPreviousField) {
  const MoveCase c = GetParam();
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  w.at(1).setText(QStringLiteral("x"));
  w.focus(1);
  pressKey(c.key, c.modifiers);
  EXPECT_EQ(w.focusedField(), c.to);
  EXPECT_EQ(w.at(1).text(), QStringLiteral("x"));
  EXPECT_TRUE(recorders.boxes.empty());
  EXPECT_TRUE(recorders.tones.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMoveTable,
    ::testing::Values(MoveCase{Qt::Key_Return, Qt::NoModifier, 2},
                      MoveCase{Qt::Key_Enter, Qt::KeypadModifier, 2},
                      MoveCase{Qt::Key_Down, Qt::NoModifier, 2},
                      MoveCase{Qt::Key_Down, Qt::ShiftModifier, 2},
                      MoveCase{Qt::Key_Tab, Qt::NoModifier, 2},
                      MoveCase{Qt::Key_Up, Qt::NoModifier, 0},
                      MoveCase{Qt::Key_Up, Qt::ShiftModifier, 0},
                      MoveCase{Qt::Key_Return, Qt::ShiftModifier, 0},
                      MoveCase{Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, 0},
                      MoveCase{Qt::Key_Backtab, Qt::ShiftModifier, 0}));

// Reuses MoveCase: 'to' is where the same key leads once the field holds text.
class RequiredEmptyTable : public ::testing::TestWithParam<MoveCase> {};

// Escape empties the required field and keeps the focus. Each leaving key is then refused with
// exactly one Message box carrying kRequired, and the field keeps its focus colour. After typing
// "5", the same key leaves without a second box.
TEST_P(RequiredEmptyTable, KeyboardCannotLeaveIt) {
  const MoveCase c = GetParam();
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  w.at(1).set_RequiredField(true);
  w.at(1).setText(QStringLiteral("12"));
  w.focus(1);
  pressKey(Qt::Key_Escape);  // clears, and the field keeps the focus
  EXPECT_EQ(w.at(1).text(), QString());
  EXPECT_EQ(w.focusedField(), 1);
  pressKey(c.key, c.modifiers);
  EXPECT_EQ(w.focusedField(), 1);
  ASSERT_EQ(recorders.boxes.size(), 1U);
  EXPECT_EQ(recorders.boxes[0].first, platform::BoxKind::Message);
  EXPECT_EQ(recorders.boxes[0].second, kRequired);
  EXPECT_EQ(background(w.at(1)), entryFieldColour());
  // With a text the same key leaves.
  QTest::keyClicks(&w.at(1), QStringLiteral("5"));
  pressKey(c.key, c.modifiers);
  EXPECT_EQ(w.focusedField(), c.to);
  EXPECT_EQ(recorders.boxes.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RequiredEmptyTable,
    ::testing::Values(MoveCase{Qt::Key_Tab, Qt::NoModifier, 2},
                      MoveCase{Qt::Key_Backtab, Qt::ShiftModifier, 0},
                      MoveCase{Qt::Key_Return, Qt::NoModifier, 2},
                      MoveCase{Qt::Key_Enter, Qt::KeypadModifier, 2},
                      MoveCase{Qt::Key_Up, Qt::NoModifier, 0},
                      MoveCase{Qt::Key_Down, Qt::NoModifier, 2},
                      MoveCase{Qt::Key_Return, Qt::ShiftModifier, 0}));

// Clearing the hook that Recorders installed lets the real box show; the destructor clearing it
// again does no harm. The single-shot timer must fire while pressKey is still inside the box's
// modal loop, because the check on shown follows it directly. It reads the text and accepts the
// box; the focus must then return to field 1 within 2 s.
TEST(RequiredAndEmpty, TheRealMessageBoxReturnsTheFocusToTheField) {
  Recorders recorders;
  platform::setBoxHook({});  // the real modal box this time
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  w.at(1).set_RequiredField(true);
  w.focus(1);
  QString shown;
  QTimer::singleShot(50, [&shown] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  pressKey(Qt::Key_Tab);
  EXPECT_EQ(shown, kRequired);
  EXPECT_TRUE(QTest::qWaitFor([&w] { return w.focusedField() == 1; }, 2000));
  EXPECT_EQ(background(w.at(1)), entryFieldColour());
}

// Clicking field 2 and clicking the button both take the focus from the empty required field
// without any box; the button's clicked signal fires once.
TEST(RequiredAndEmpty, TheMouseAndButtonsLeaveWithoutTheCheck) {
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  w.at(1).set_RequiredField(true);
  w.focus(1);
  QTest::mouseClick(&w.at(2), Qt::LeftButton);
  EXPECT_EQ(w.focusedField(), 2);
  w.focus(1);
  QSignalSpy clicked(w.button, &QPushButton::clicked);
  QTest::mouseClick(w.button, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_TRUE(recorders.boxes.empty());
}

// The required flag is off by default, so Return leaves an empty field.
TEST(RequiredAndEmpty, NotRequiredLeavesEmpty) {
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  w.focus(1);
  pressKey(Qt::Key_Return);
  EXPECT_EQ(w.focusedField(), 2);
  EXPECT_TRUE(recorders.boxes.empty());
}

// Unlike typeText, these are real key codes: Key_A, Key_Minus and Shift+Key_Plus are refused with
// three tones, the first checked as (100, 100), and the focus stays.
TEST(EditNKeys, RefusedKeysBeepThroughRealKeyEvents) {
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  w.at(0).set_ValidChars(QStringLiteral("[0..9]"));
  w.focus(0);
  pressKey(Qt::Key_A);
  pressKey(Qt::Key_Minus);
  pressKey(Qt::Key_Plus, Qt::ShiftModifier);
  pressKey(Qt::Key_7);
  EXPECT_EQ(w.at(0).text(), QStringLiteral("7"));
  ASSERT_EQ(recorders.tones.size(), 3U);
  EXPECT_EQ(recorders.tones[0], std::make_pair(100, 100));
  EXPECT_EQ(w.focusedField(), 0);
}

// Escape clears text and keeps the focus even on a field that is not required.
TEST(EditNKeys, EscClearsAndStays) {
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  w.at(0).setText(QStringLiteral("some text"));
  w.focus(0);
  pressKey(Qt::Key_Escape);
  EXPECT_EQ(w.at(0).text(), QString());
  EXPECT_EQ(w.focusedField(), 0);
}

// Zero returnPressed emissions show that the field consumes Return before QLineEdit handles it.
// The focus moves from the last field to the button, next in focus order.
TEST(EditNKeys, EnterDoesNotReachTheWindow) {
  // In a dialog Enter would press the default button; here it only moves on.
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  QSignalSpy returnPressed(&w.at(2), &QLineEdit::returnPressed);
  w.at(2).setText(QStringLiteral("1"));
  w.focus(2);
  pressKey(Qt::Key_Return);
  EXPECT_EQ(returnPressed.count(), 0);
  EXPECT_TRUE(w.button->hasFocus());
}

// The button is focused first because activation gave field 0 the focus, and both fields must
// start silver. Down moves the focus-in colour from a to b.
TEST(EditNFocus, ColoursFollowTheFocus) {
  Recorders recorders;
  FieldWindow w;
  ASSERT_TRUE(w.ready());
  TEditN& a = w.at(0);
  TEditN& b = w.at(1);
  w.button->setFocus();  // the window gave the first field the focus
  QApplication::processEvents();
  EXPECT_EQ(background(a), kSilver);
  EXPECT_EQ(background(b), kSilver);
  w.focus(0);
  EXPECT_EQ(background(a), entryFieldColour());
  EXPECT_EQ(background(b), kSilver);
  pressKey(Qt::Key_Down);
  EXPECT_EQ(background(a), kSilver);
  EXPECT_EQ(background(b), entryFieldColour());

  // New colours are only stored; they show at the next change of focus.
  const QColor red(0xFF, 0, 0);
  const QColor yellow(0xFF, 0xFF, 0);
  // Stored only: b keeps its focus colour and a stays silver until Up moves the focus from b to a.
  b.set_ColorOnNotFocus(red);
  a.set_ColorOnFocus(yellow);
  EXPECT_EQ(background(b), entryFieldColour());
  EXPECT_EQ(background(a), kSilver);
  pressKey(Qt::Key_Up);
  EXPECT_EQ(background(b), red);
  EXPECT_EQ(background(a), yellow);
}

// ---------------------------------------------------------------------------------------------
// The tone

TEST(BeepTone, SynthesisedToneHasTheRequestedLengthAndPitch) {
  // The test reads the first two arguments as pitch in Hz and length in ms. 100 ms at 44100 Hz is
  // 4410 16-bit mono samples, 8820 bytes. Upward zero crossings count periods: 100 Hz × 0.1 s
  // gives 10, ±1.
  const int rate = 44100;
  const QByteArray bytes = platform::TonePlayer::synthesise(100, 100, rate, 1);
  ASSERT_EQ(bytes.size(), static_cast<qsizetype>(rate / 10 * 2));
  const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
  const qsizetype count = bytes.size() / 2;
  int rising = 0;  // upward zero crossings: one per period
  int peak = 0;
  for (qsizetype i = 1; i < count; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) ++rising;
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  }
  EXPECT_NEAR(rising, 10, 1);  // 100 Hz for 0.1 s
  EXPECT_GT(peak, 16000);
  EXPECT_LT(peak, 32767);
  EXPECT_LT(std::abs(static_cast<int>(samples[0])), 200);  // fades in and out
  EXPECT_LT(std::abs(static_cast<int>(samples[count - 1])), 200);

  // Stereo at 48000 Hz: 4800 frames × 2 channels × 2 bytes = 19200 bytes. A pitch of 0 must give
  // no data.
  const QByteArray stereo = platform::TonePlayer::synthesise(100, 100, 48000, 2);
  EXPECT_EQ(stereo.size(), static_cast<qsizetype>(4800 * 2 * 2));
  EXPECT_TRUE(platform::TonePlayer::synthesise(0, 100, rate, 1).isEmpty());
}

// With a hook set, Beep only reports each request in call order; the hook is cleared before the
// check so later tests are unaffected.
TEST(BeepTone, HookReceivesTheRequests) {
  std::vector<std::pair<int, int>> tones;
  platform::setBeepHook([&tones](int hz, int ms) { tones.emplace_back(hz, ms); });
  platform::Beep(100, 100);
  platform::Beep(440, 20);
  platform::setBeepHook({});
  EXPECT_EQ(tones, (std::vector<std::pair<int, int>>{{100, 100}, {440, 20}}));
}

// Skips when no output device exists. play must return true and start a non-stopped stream.
// finished must arrive within 5 s with a false first argument and no error. The state must then
// reach StoppedState within 3 s.
TEST(BeepTone, PlaysThroughTheAudioOutput) {
  if (QMediaDevices::audioOutputs().isEmpty())
    GTEST_SKIP() << "no audio output (no PulseAudio server): the tone falls back to the system bell";
  platform::TonePlayer player;
  QSignalSpy finished(&player, &platform::TonePlayer::finished);
  ASSERT_TRUE(player.play(100, 100));
  EXPECT_NE(player.state(), QAudio::StoppedState);
  ASSERT_TRUE(finished.wait(5000));
  EXPECT_FALSE(finished.at(0).at(0).toBool());
  EXPECT_EQ(player.error(), QAudio::NoError);
  EXPECT_TRUE(player.state() == QAudio::IdleState || player.state() == QAudio::StoppedState);
  // The stream is closed once the tone has been heard.
  EXPECT_TRUE(QTest::qWaitFor([&player] { return player.state() == QAudio::StoppedState; }, 3000));
  EXPECT_EQ(player.error(), QAudio::NoError);
}

}  // namespace
