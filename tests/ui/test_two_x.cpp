// SPDX-License-Identifier: GPL-3.0-or-later
// The windows on a screen with two device pixels to a pixel (QT_SCALE_FACTOR=2): the button
// pictures drawn from their double-size images, not enlarged, and the accessible positions
// of every component where the component is on the screen.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <memory>
#include <string>

#include "Components.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

namespace {

// Set before the test main makes the application, as a user's environment would.
const bool kTwiceScale = [] {
  qputenv("QT_SCALE_FACTOR", "2");
  return true;
}();

enum class Window { Main, Mini, Dialog };

std::unique_ptr<TForm> makeWindow(Window w) {
  switch (w) {
    case Window::Main: return std::make_unique<TForm1>();
    case Window::Mini: return std::make_unique<TForm3>();
    case Window::Dialog: return std::make_unique<TForm2>();
  }
  return nullptr;
}

struct GlyphRow {
  Window window;
  const char* button;
  const char* picture;  // the double-size image
};

const GlyphRow kGlyphs[] = {
    {Window::Main, "BitBtn3", ":/glyphs/collapse@2x.xpm"}, {Window::Main, "BitBtn1", ":/glyphs/exit@2x.xpm"},
    {Window::Main, "BitBtn2", ":/glyphs/spanner@2x.xpm"},  {Window::Mini, "BitBtn1", ":/glyphs/expand@2x.xpm"},
    {Window::Dialog, "BitBtn1", ":/glyphs/save@2x.xpm"},   {Window::Dialog, "BitBtn2", ":/glyphs/cancel@2x.xpm"},
};

// True when every opaque pixel of picture appears unchanged in image at some place: an enlarged
// single-size picture has smoothed edges and matches nowhere.
bool containsExactly(const QImage& image, const QImage& picture) {
  for (int top = 0; top + picture.height() <= image.height(); ++top) {
    for (int left = 0; left + picture.width() <= image.width(); ++left) {
      bool same = true;
      for (int y = 0; y < picture.height() && same; ++y)
        for (int x = 0; x < picture.width() && same; ++x) {
          const QRgb p = picture.pixel(x, y);
          if (qAlpha(p) == 255 && image.pixel(left + x, top + y) != p) same = false;
        }
      if (same) return true;
    }
  }
  return false;
}

// Test lists show the case's name.
void PrintTo(const GlyphRow& row, std::ostream* out) { *out << row.picture; }

class TwiceScaleGlyph : public ::testing::TestWithParam<GlyphRow> {};

TEST_P(TwiceScaleGlyph, ButtonDrawsTheDoubleSizePicturePixelForPixel) {
  ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
  const GlyphRow& row = GetParam();
  const auto form = makeWindow(row.window);
  auto* button = form->findChild<TBitBtn*>(QString::fromLatin1(row.button));
  ASSERT_NE(button, nullptr);
  const QImage picture = QImage(QString::fromLatin1(row.picture)).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(picture.isNull()) << row.picture << " is not compiled in";
  EXPECT_EQ(picture.size(), button->iconSize() * 2);
  const QPixmap drawn = button->grab();
  EXPECT_EQ(drawn.devicePixelRatio(), 2.0);
  EXPECT_TRUE(containsExactly(drawn.toImage().convertToFormat(QImage::Format_ARGB32), picture));
}

INSTANTIATE_TEST_SUITE_P(Buttons, TwiceScaleGlyph, ::testing::ValuesIn(kGlyphs),
                         [](const ::testing::TestParamInfo<GlyphRow>& info) {
                           return std::to_string(info.index) + "_" + info.param.button;
                         });

// Every component's accessible rectangle is where the component is, in the screen's coordinates
// as Qt gives them (a pixel is two device pixels here): inside the screen, at the window's place
// plus the component's place in the window, and the window's picture, drawn at two device pixels
// to a pixel, shows the component's own pixels there.
TEST(TwiceScaleAccessibility, ComponentRectanglesMatchTheScreen) {
  ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
  for (Window w : {Window::Main, Window::Mini, Window::Dialog}) {
    const auto form = makeWindow(w);
    form->move(0, 0);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QRect screen = form->screen()->geometry();
    const QImage window = form->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(window.size(), form->size() * 2) << "the window is drawn at two device pixels to a pixel";
    const QList<QWidget*> components = form->findChildren<QWidget*>();
    ASSERT_FALSE(components.isEmpty());
    for (QWidget* c : components) {
      if (c->isWindow() || !c->isVisible() || c->objectName().isEmpty()) continue;
      SCOPED_TRACE(c->objectName().toStdString());
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c);
      ASSERT_NE(accessible, nullptr);
      const QRect rect = accessible->rect();
      EXPECT_TRUE(screen.contains(rect) || !screen.contains(form->geometry())) << "on the screen, in its coordinates";
      // The whole component, or for a check box the part that takes a click.
      const QRect component(form->geometry().topLeft() + c->mapTo(form.get(), QPoint(0, 0)), c->size());
      EXPECT_TRUE(component.contains(rect));
      EXPECT_TRUE(rect == component || qobject_cast<QCheckBox*>(c) != nullptr);
      const QPoint inWindow = rect.topLeft() - form->geometry().topLeft();
      const QImage there = window.copy(QRect(inWindow * 2, rect.size() * 2));
      const QImage own =
          c->grab(QRect(rect.topLeft() - component.topLeft(), rect.size())).toImage().convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(own.size(), there.size());
      // Where a sibling overlaps it (the Exit and settings buttons share a column), either may
      // be on top.
      QRegion covered;
      for (QObject* sibling : c->parentWidget()->children()) {
        auto* other = qobject_cast<QWidget*>(sibling);
        if (other != nullptr && other != c && other->isVisible())
          covered += QRect(other->mapTo(form.get(), QPoint(0, 0)) - inWindow, other->size());
      }
      // The component's opaque pixels (a transparent one shows its parent) are the window's there.
      int compared = 0;
      int differing = 0;
      for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) {
          if (qAlpha(own.pixel(x, y)) != 255 || covered.contains(QPoint(x / 2, y / 2))) continue;
          ++compared;
          differing += own.pixel(x, y) != there.pixel(x, y);
        }
      EXPECT_GT(compared, 0);
      EXPECT_EQ(differing, 0) << "of " << compared;
    }
    form->hide();
  }
}

}  // namespace
