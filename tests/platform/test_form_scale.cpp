// SPDX-License-Identifier: GPL-3.0-or-later
// A form laid out for a 9-point font, enlarged for the desktop's font: the factor, and the form
// scaled as a whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>
#include <string>

#include "ComponentLayout.h"
#include "Components.h"
#include "FormScale.h"
#include "TForm.h"

namespace {

struct FactorCase {
  const char* name;
  double points;  // 0: sized in pixels
  int pixels;
  double dpi;
  double factor;
};

const FactorCase kFactors[] = {
    {"nine_points", 9, 0, 96, 1.0},
    {"eleven_points", 11, 0, 96, 11.0 / 9},
    {"sixteen_points", 16, 0, 96, 16.0 / 9},
    {"nine_points_at_any_dpi", 9, 0, 144, 1.0},
    // 12 px are 9 pt at 96 dpi, 24 px are 18 pt; at 120 dpi 20 px are 12 pt.
    {"twelve_pixels", 0, 12, 96, 1.0},
    {"twenty_four_pixels", 0, 24, 96, 2.0},
    {"twenty_pixels_at_120_dpi", 0, 20, 120, 12.0 / 9},
};

class ScaleFactor : public ::testing::TestWithParam<FactorCase> {};

TEST_P(ScaleFactor, IsTheFontSizeOverNinePoints) {
  const FactorCase& c = GetParam();
  QFont font(QStringLiteral("DejaVu Sans"));
  if (c.points > 0)
    font.setPointSizeF(c.points);
  else
    font.setPixelSize(c.pixels);
  const double factor = platform::FormScaleFactor(font, c.dpi);
  if (c.factor == 1.0) {
    EXPECT_EQ(factor, 1.0) << "exactly, so that nothing moves on a default desktop";
  } else {
    EXPECT_DOUBLE_EQ(factor, c.factor);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, ScaleFactor, ::testing::ValuesIn(kFactors),
                         [](const ::testing::TestParamInfo<FactorCase>& info) { return std::string(info.param.name); });

// A small form with the troublesome cases: two plates that touch at an odd pixel, a bevel with a
// child flush with its lower-right corner, a fixed font and a button picture, and a part placed
// by a layout.
struct SmallForm {
  TForm form;
  TBevel* bevel;
  TPanel* left;
  TPanel* right;
  TLabel* inner;
  TBitBtn* button;
  QWidget* box;
  QLabel* laidOut;

  SmallForm() {
    form.resize(101, 57);
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPointSize(9);
    form.setFont(font);
    bevel = new TBevel(&form);
    bevel->setGeometry(3, 5, 61, 47);
    inner = new TLabel(bevel);
    inner->setGeometry(40, 30, 21, 17);  // flush with the bevel's lower right corner
    left = new TPanel(&form);
    left->setGeometry(65, 3, 17, 13);
    right = new TPanel(&form);
    right->setGeometry(82, 3, 17, 13);  // touches `left` at x = 82
    QFont bar(QStringLiteral("DejaVu Sans Mono"));
    bar.setPointSize(8);
    right->setFont(bar);
    button = new TBitBtn(&form);
    button->setGeometry(65, 20, 33, 23);
    button->setIconSize(QSize(10, 10));
    box = new QWidget(&form);
    box->setGeometry(65, 44, 33, 12);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    laidOut = new QLabel(QStringLiteral("x"), box);
    layout->addWidget(laidOut);
    form.finishLoading();
  }
};

int scaledEdge(int pixels, double factor) { return static_cast<int>(std::lround(pixels * factor)); }

TEST(ScaleForm, EnlargesEveryPartTogetherAndKeepsNeighboursApart) {
  SmallForm f;
  const double factor = 16.0 / 9;
  platform::ScaleForm(&f.form, factor);

  EXPECT_EQ(f.form.size(), QSize(scaledEdge(101, factor), scaledEdge(57, factor)));
  EXPECT_EQ(platform::FormScale(&f.form), factor);
  for (QWidget* w : {static_cast<QWidget*>(f.bevel), static_cast<QWidget*>(f.inner), static_cast<QWidget*>(f.left),
                     static_cast<QWidget*>(f.right), static_cast<QWidget*>(f.button)}) {
    SCOPED_TRACE(w->metaObject()->className());
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << "stays inside its parent";
  }
  // Edges are scaled, so the touching plates still touch and do not overlap.
  EXPECT_EQ(f.left->geometry().right() + 1, f.right->geometry().left());
  // The child flush with the bevel's corner is still flush with it.
  EXPECT_EQ(f.inner->geometry().bottomRight(), f.bevel->rect().bottomRight());
  EXPECT_EQ(f.left->geometry(), QRect(116, 5, 30, 23));

  EXPECT_DOUBLE_EQ(f.form.font().pointSizeF(), 16.0);
  EXPECT_DOUBLE_EQ(f.left->font().pointSizeF(), 16.0) << "inherits the form's font";
  EXPECT_DOUBLE_EQ(f.right->font().pointSizeF(), 8 * factor) << "its own font, scaled";
  EXPECT_EQ(f.right->font().family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(f.button->iconSize(), QSize(18, 18));
}

// Scaling again starts from the form as built, so any number of font changes end where a fresh
// form would be, and going back to 9 points restores every pixel.
TEST(ScaleForm, ScalingAgainStartsFromTheLaidOutForm) {
  SmallForm fresh;
  platform::ScaleForm(&fresh.form, 11.0 / 9);
  SmallForm changed;
  platform::ScaleForm(&changed.form, 16.0 / 9);
  platform::ScaleForm(&changed.form, 11.0 / 9);
  EXPECT_EQ(changed.form.size(), fresh.form.size());
  EXPECT_EQ(changed.right->geometry(), fresh.right->geometry());
  EXPECT_EQ(changed.inner->geometry(), fresh.inner->geometry());
  EXPECT_DOUBLE_EQ(changed.right->font().pointSizeF(), fresh.right->font().pointSizeF());

  platform::ScaleForm(&changed.form, 1.0);
  EXPECT_EQ(changed.form.size(), QSize(101, 57));
  EXPECT_EQ(changed.inner->geometry(), QRect(40, 30, 21, 17));
  EXPECT_EQ(changed.right->geometry(), QRect(82, 3, 17, 13));
  EXPECT_EQ(changed.form.font().pointSizeF(), 9.0);
  EXPECT_EQ(changed.button->iconSize(), QSize(10, 10));
}

// After scaling, a component keeps its new distance from its parent's lower edge when the form
// grows, as it did its laid-out one.
TEST(ScaleForm, ScaledComponentsKeepTheirBottomWhenTheFormGrows) {
  SmallForm f;
  platform::ScaleForm(&f.form, 16.0 / 9);
  const int bottom = platform::componentBottom(f.button);
  f.form.resize(f.form.size() + QSize(0, 40));
  platform::layoutChildren(&f.form);
  EXPECT_EQ(platform::componentBottom(f.button), bottom);
}

// The form follows a change of the application font while it is open.
TEST(ScaleForm, FollowsTheApplicationFont) {
  const QFont desktop = QApplication::font();
  SmallForm f;
  QFont large = desktop;
  large.setPointSizeF(16);
  QApplication::setFont(large);
  QCoreApplication::processEvents();
  const QSize enlarged = f.form.size();
  const double scale = platform::FormScale(&f.form);
  QApplication::setFont(desktop);
  QCoreApplication::processEvents();
  EXPECT_EQ(enlarged, QSize(scaledEdge(101, 16.0 / 9), scaledEdge(57, 16.0 / 9)));
  EXPECT_DOUBLE_EQ(scale, 16.0 / 9);
  EXPECT_EQ(f.form.size(), QSize(101, 57)) << "back to the laid-out size with the desktop font";
}

}  // namespace
