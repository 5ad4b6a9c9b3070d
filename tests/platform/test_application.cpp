// SPDX-License-Identifier: GPL-3.0-or-later
// Error reports: handler errors in the standard error box, uncaught errors in the fatal box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <stdexcept>
#include <vector>

#include "MessageBoxes.h"
#include "TApplication.h"

namespace {

struct Shown {
  platform::BoxKind kind;
  QString title;
  QString text;
};

class BoxRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setBoxHook([this](platform::BoxKind kind, const QString& title, const QString& text) {
      shown.push_back({kind, title, text});
      return platform::BoxResult::Ok;
    });
  }
  void TearDown() override { platform::setBoxHook({}); }
  std::vector<Shown> shown;
};

TEST_F(BoxRecorder, AnErrorInAHandlerIsShownWithWhereItOccurredAndGoesNoFurther) {
  QObject form;
  form.setObjectName(QStringLiteral("Form2"));
  bool after = false;
  TApplication::Guard(&form, "BitBtn1OnClick", [&] {
    throw std::runtime_error("'8a' is not a legal integer value");
    after = true;
  });
  EXPECT_FALSE(after);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, platform::BoxKind::Error);
  EXPECT_TRUE(shown[0].text.contains(QStringLiteral("'8a' is not a legal integer value")));
  EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Form2.BitBtn1OnClick")));
}

TEST_F(BoxRecorder, AHandlerWithoutErrorShowsNothing) {
  int runs = 0;
  TApplication::Guard(nullptr, "AlOnTopOnClick", [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(shown.empty());
}

TEST_F(BoxRecorder, AnUncaughtErrorEndsWithTheFatalBox) {
  platform::showFatalBox(QStringLiteral("Cannot create window"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, platform::BoxKind::Fatal);
  EXPECT_EQ(shown[0].title, QStringLiteral("Exception occured"));
  EXPECT_EQ(shown[0].text, QStringLiteral("Exception occured: Cannot create window\nProgram is terminated."));
}

}  // namespace

namespace {

// A box opens beside the program's window it belongs to, on that window's screen: to its right
// where there is room, else to its left, else below it (above is taken by the title bar here);
// never over it.
TEST(BoxPlace, BesideTheProgramsWindowOnItsScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  enum class Side { Right, Left, Below };
  struct Case {
    int left;
    int width;
    Side side;
  };
  // In the middle of the screen (where a box of its own would centre itself, over the window),
  // at the right edge, and a window nearly as wide as the screen (a box to its left would be
  // pushed back onto it).
  for (const Case& c : {Case{area.center().x() - 200, 240, Side::Right}, Case{area.right() - 260, 240, Side::Left},
                        Case{area.left() + 40, area.width() - 80, Side::Below}}) {
    QWidget owner;
    owner.setGeometry(c.left, area.top() + 60, c.width, 160);
    owner.show();
    QRect box;
    QTimer::singleShot(0, [&box] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<QMessageBox*>(window); shown != nullptr && shown->isVisible()) {
          box = shown->geometry();
          shown->button(QMessageBox::Ok)->click();
        }
    });
    platform::showMessage(QStringLiteral("beside"));
    ASSERT_TRUE(box.isValid()) << "no box was shown";
    const QRect near = owner.frameGeometry();
    EXPECT_FALSE(box.intersects(near)) << "the box covers its window";
    EXPECT_TRUE(area.contains(box)) << "the box leaves the screen";
    switch (c.side) {
      case Side::Right: EXPECT_GT(box.left(), near.right()); break;
      case Side::Left: EXPECT_LT(box.right(), near.left()); break;
      case Side::Below: EXPECT_GT(box.top(), near.bottom()); break;
    }
  }
}

}  // namespace
