// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard in every window of the program: Return presses the focused button or else the
// window's default button, Esc its cancel button (an edit field clears itself first); the main
// window's context menu holds the buttons' work with mnemonics. Alt+F4 is tested end to end.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "AlarmLog.h"
#include "AlarmWindows.h"
#include "HistoryWindow.h"
#include "MessageBoxes.h"
#include "SettingsPath.h"
#include "TApplication.h"
#include "Unit1.h"
#include "Unit2.h"

namespace {

struct KeyCase {
  const char* name;
  std::function<std::unique_ptr<TForm>()> make;
  const char* focus;    // the control the key is pressed in
  Qt::Key key;
  const char* pressed;  // the button the key presses; empty: none, the window stays open
  const char* cleared;  // an edit field the key empties instead (with pressed empty)
};

template <class Form>
std::unique_ptr<TForm> make() {
  return std::make_unique<Form>();
}

const KeyCase kKeyCases[] = {
    // The settings dialog: Save is the default button, Cancel the cancel button.
    {"SettingsReturnOnACheckBoxSaves", make<TForm2>, "PlayW", Qt::Key_Return, "BitBtn1", ""},
    {"SettingsKeypadEnterOnACheckBoxSaves", make<TForm2>, "CelsFaren", Qt::Key_Enter, "BitBtn1", ""},
    {"SettingsReturnOnFocusedCancelCancels", make<TForm2>, "BitBtn2", Qt::Key_Return, "BitBtn2", ""},
    {"SettingsEscOnACheckBoxCancels", make<TForm2>, "AlOnTop", Qt::Key_Escape, "BitBtn2", ""},
    {"SettingsEscOnAButtonCancels", make<TForm2>, "BitBtn1", Qt::Key_Escape, "BitBtn2", ""},
    {"SettingsEscInAFieldClearsIt", make<TForm2>, "MaxCPUT", Qt::Key_Escape, "", "MaxCPUT"},
    {"SettingsReturnInAFieldMovesOn", make<TForm2>, "Edit2", Qt::Key_Return, "", ""},
    // "More alarm settings": the same pair of buttons.
    {"MoreAlarmReturnInTheCommandSaves", make<TAlarmSettingsForm>, "AlarmCommand", Qt::Key_Return, "BitBtn1", ""},
    {"MoreAlarmReturnOnACheckBoxSaves", make<TAlarmSettingsForm>, "NotifyBox", Qt::Key_Return, "BitBtn1", ""},
    {"MoreAlarmEscInTheCommandCancels", make<TAlarmSettingsForm>, "AlarmCommand", Qt::Key_Escape, "BitBtn2", ""},
    {"MoreAlarmEscInANumberClearsIt", make<TAlarmSettingsForm>, "AlarmDelay", Qt::Key_Escape, "", "AlarmDelay"},
    // The alarm log and the history: Close for both keys.
    {"AlarmLogEscCloses", make<TAlarmLogForm>, "Lines", Qt::Key_Escape, "CloseButton", ""},
    {"AlarmLogReturnCloses", make<TAlarmLogForm>, "Lines", Qt::Key_Return, "CloseButton", ""},
    {"HistoryReturnOnThePeriodCloses", make<THistoryForm>, "Period", Qt::Key_Return, "CloseButton", ""},
};

class WindowKeys : public ::testing::TestWithParam<KeyCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    SetSettingsFile(dir.filePath(QStringLiteral("VARNO.INI")).toStdString());
    platform::setBoxHook([](platform::BoxKind, const QString&, const QString&) { return platform::BoxResult::Ok; });
    TheAlarmLog().setEchoToStderr(false);
  }
  void TearDown() override {
    platform::setBoxHook({});
    SetSettingsFile("");
  }
  QTemporaryDir dir;
};

TEST_P(WindowKeys, PressesTheRightButton) {
  const KeyCase& c = GetParam();
  const auto form = c.make();
  form->Show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  std::map<std::string, std::unique_ptr<QSignalSpy>> clicks;
  for (TBitBtn* button : form->findChildren<TBitBtn*>())
    clicks[button->objectName().toStdString()] = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
  auto* focus = form->findChild<QWidget*>(QString::fromLatin1(c.focus));
  ASSERT_NE(focus, nullptr);
  focus->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), focus);
  auto* cleared = std::string(c.cleared).empty() ? nullptr : form->findChild<QLineEdit*>(QString::fromLatin1(c.cleared));
  if (cleared != nullptr) {
    ASSERT_FALSE(cleared->text().isEmpty()) << "the field starts with a text";
  }

  QTest::keyClick(focus, c.key);

  for (const auto& [name, spy] : clicks)
    EXPECT_EQ(spy->count(), name == c.pressed ? 1 : 0) << name;
  if (std::string(c.pressed).empty()) {
    EXPECT_TRUE(form->isVisible()) << "no button pressed: the window stays";
    if (cleared != nullptr) {
      EXPECT_TRUE(cleared->text().isEmpty());
      // Now nothing is left to clear: the next Esc is the window's.
      QTest::keyClick(cleared, Qt::Key_Escape);
      for (const auto& [name, spy] : clicks)
        EXPECT_EQ(spy->count(), name == "BitBtn2" ? 1 : 0) << "second Esc: " << name;
    }
  } else {
    EXPECT_FALSE(form->isVisible()) << "the pressed button ends the window";
  }
  form->hide();
}

std::string keyCaseName(const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; }
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Windows, WindowKeys, ::testing::ValuesIn(kKeyCases), keyCaseName);

// The main window's context menu: every item has a mnemonic of its own, and the three buttons'
// work is in it (Settings and the mini window first, Exit last).
TEST(MainWindowMenu, HoldsTheButtonsWorkWithDistinctMnemonics) {
  TForm1 main;
  std::map<QString, QAction*> byName;
  std::map<QChar, QString> mnemonics;
  for (QAction* action : main.actions()) {
    if (action->isSeparator()) continue;
    const QString text = action->text();
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    ASSERT_GE(amp, 0) << text.toStdString() << " has no mnemonic";
    ASSERT_LT(amp + 1, text.size());
    const QChar key = text.at(amp + 1).toLower();
    EXPECT_TRUE(mnemonics.emplace(key, text).second)
        << text.toStdString() << " shares its mnemonic with " << mnemonics[key].toStdString();
    byName[action->objectName()] = action;
  }
  struct Item {
    const char* action;
    const char* text;
  };
  for (const Item& item : {Item{"SettingsAction", "&Settings\u2026"}, Item{"MiniWindowAction", "&Mini window"},
                           Item{"ExitAction", "E&xit"}}) {
    QAction* action = byName[QString::fromLatin1(item.action)];
    ASSERT_NE(action, nullptr) << item.action;
    EXPECT_EQ(action->text(), QString::fromUtf8(item.text));
  }
  EXPECT_EQ(main.actions().first()->objectName(), QStringLiteral("SettingsAction"));
  EXPECT_EQ(main.actions().last()->objectName(), QStringLiteral("ExitAction"));
}

// Start at login from the context menu: the entry in the user's autostart folder written for
// the mini window, shown as chosen when the menu opens again, and removed.
TEST(MainWindowMenu, StartAtLoginWritesAndRemovesTheAutostartEntry) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  const QString entry = config.filePath(QStringLiteral("autostart/io.github.varno.Varno.desktop"));
  {
    TForm1 main;
    QMenu* menu = nullptr;
    for (QAction* action : main.actions())
      if (action->menu() != nullptr && action->menu()->objectName() == QStringLiteral("AutostartMenu")) menu = action->menu();
    ASSERT_NE(menu, nullptr);
    auto choice = [menu](const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); };
    ASSERT_NE(choice("AutostartMini"), nullptr);
    choice("AutostartMini")->trigger();
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=") + QCoreApplication::applicationFilePath() + QStringLiteral(" MINI\n")))
        << text.toStdString();
    emit menu->aboutToShow();
    EXPECT_TRUE(choice("AutostartMini")->isChecked());
    EXPECT_FALSE(choice("AutostartOff")->isChecked());
    choice("AutostartOff")->trigger();
    EXPECT_FALSE(QFile::exists(entry));
  }
  if (before.isEmpty())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", before);
}

}  // namespace
