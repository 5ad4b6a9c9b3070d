// SPDX-License-Identifier: GPL-3.0-or-later
// A window placed beside its owner: on the owner's screen, next to it on the first side with
// room (right, left, above, below), never over it while the screen has room; larger than the
// screen, it is first made to fit.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <ostream>
#include <string>

#include "TForm.h"

namespace {

enum class Side { Right, Left, Above, Below, Anywhere };

struct BesideCase {
  const char* name;
  // The owner as fractions of the screen's usable area (left, top, width, height in 1/100).
  int ownerLeft, ownerTop, ownerWidth, ownerHeight;
  QSize window;  // in pixels; 0 = the whole area's size plus this much
  Side expected;
};
void PrintTo(const BesideCase& c, std::ostream* out) { *out << c.name; }

const BesideCase kCases[] = {
    {"OwnerAtTheLeftGoesRight", 0, 0, 30, 40, {200, 150}, Side::Right},
    {"OwnerAtTheRightGoesLeft", 70, 30, 30, 40, {200, 150}, Side::Left},
    {"OwnerAsWideAsTheScreenAtTheBottomGoesAbove", 0, 70, 100, 30, {200, 150}, Side::Above},
    {"OwnerAsWideAsTheScreenAtTheTopGoesBelow", 0, 0, 100, 30, {200, 150}, Side::Below},
    {"OwnerCoveringTheScreenStaysOnIt", 0, 0, 100, 100, {200, 150}, Side::Anywhere},
    {"LargerThanTheScreenIsShrunk", 0, 0, 20, 20, {5000, 4000}, Side::Anywhere},
    // Too wide for either side at full size: narrowed to the side with more room, beside it.
    {"TooWideForTheRoomIsNarrowedBesideIt", 0, 0, 30, 100, {700, 200}, Side::Right},
};

// The frame the offscreen platform adds at the showing: the window keeps its lower edge, so its
// top may rise by that much.
constexpr int kFrameSlack = 4;

class PlaceBeside : public ::testing::TestWithParam<BesideCase> {};

TEST_P(PlaceBeside, OnTheOwnersScreenBesideIt) {
  const BesideCase& c = GetParam();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner(nullptr, Qt::Window);
  owner.setGeometry(area.left() + area.width() * c.ownerLeft / 100, area.top() + area.height() * c.ownerTop / 100,
                    area.width() * c.ownerWidth / 100, area.height() * c.ownerHeight / 100);
  const QRect o = owner.frameGeometry();
  TForm form;
  form.resize(c.window);
  form.PlaceBeside(owner);
  form.Show();
  QTest::qWait(300);  // a frame learnt only at the showing is taken into account then
  const QRect w = form.frameGeometry();

  // The window's own area on the screen (the offscreen platform tells its small frame only once
  // a window is shown; a window manager tells it before).
  EXPECT_TRUE(area.contains(form.geometry())) << "on the screen: " << form.geometry().x() << "," << form.geometry().y() << " " << form.width() << "x" << form.height();
  EXPECT_TRUE(area.contains(w.topLeft())) << "title bar on the screen";
  switch (c.expected) {
    case Side::Right:
      EXPECT_GT(w.left(), o.right());
      EXPECT_NEAR(w.top(), o.top(), kFrameSlack) << "level with the owner";
      break;
    case Side::Left:
      EXPECT_LT(w.right(), o.left());
      EXPECT_NEAR(w.top(), o.top(), kFrameSlack) << "level with the owner";
      break;
    case Side::Above:
      EXPECT_LT(w.bottom(), o.top());
      break;
    case Side::Below:
      EXPECT_GT(w.top(), o.bottom());
      break;
    case Side::Anywhere:
      break;
  }
  if (c.expected != Side::Anywhere) {
    EXPECT_FALSE(w.intersects(o)) << "never over the owner";
  }
  // Bottom and Left say where it is, as for any stored position.
  EXPECT_EQ(form.Left(), w.left());
  EXPECT_EQ(form.Bottom(), QGuiApplication::primaryScreen()->geometry().height() - (w.bottom() + 1));
  form.hide();
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaceBeside, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BesideCase>& info) { return std::string(info.param.name); });

}  // namespace
