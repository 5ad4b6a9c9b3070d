// SPDX-License-Identifier: GPL-3.0-or-later
// Bars, setters reached from another thread, the keep-bottom layout and the form's screen position.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QFile>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "Colours.h"
#include "ComponentLayout.h"
#include "Components.h"
#include "GuiThread.h"
#include "TForm.h"

namespace {

// Counts the columns of the bar's inner row that carry the bar colour (a row without text).
int filledColumns(TProgressBar& bar) {
  const QImage image = bar.grab().toImage();
  const int row = 2;  // inside the border, above the caption
  int filled = 0;
  for (int x = 1; x < image.width() - 1; ++x)
    if (image.pixelColor(x, row) == bar.PenColor()) ++filled;
  return filled;
}

struct BarCase {
  int max;
  int position;
  int percent;
};

// Test lists show the case's values.
void PrintTo(const BarCase& c, std::ostream* out) { *out << "max=" << c.max << " position=" << c.position; }

class BarFill : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarFill, FillsItsShareAndKeepsTheCaption) {
  const BarCase c = GetParam();
  TProgressBar bar;
  bar.resize(73, 21);
  bar.setMax(c.max);
  bar.setPenColor(QColor(0xFF, 0, 0));
  bar.setColor(QColor(0xCC, 0xCC, 0xCC));
  bar.setPosition(c.position);
  bar.setCaption(QStringLiteral("53\u00B0C"));
  EXPECT_EQ(bar.FilledPercent(), c.percent);
  EXPECT_EQ(filledColumns(bar), 71 * c.percent / 100);
  EXPECT_EQ(bar.Position(), c.position);  // out-of-range positions are kept, only drawn clamped
  EXPECT_EQ(bar.text(), QStringLiteral("53\u00B0C"));
  EXPECT_EQ(bar.accessibleName(), QStringLiteral("53\u00B0C"));
  // A screen reader hears the reading's own value, also below zero or above Max.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&bar);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
  ASSERT_NE(accessible->valueInterface(), nullptr);
  EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), c.position);
  EXPECT_EQ(accessible->valueInterface()->maximumValue().toInt(), c.max);
}

TEST(StatusBarAccessibility, IsAStatusBarNamedByItsText) {
  TStatusBar bar;
  bar.setSimpleText(QStringLiteral("LM78-75 Not Detected"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&bar);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::StatusBar);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("LM78-75 Not Detected"));
}

INSTANTIATE_TEST_SUITE_P(Positions, BarFill,
                         ::testing::Values(BarCase{100, 50, 50}, BarCase{125, 50, 40}, BarCase{100, 120, 100},
                                           BarCase{100, -5, 0}, BarCase{125, 125, 100}, BarCase{100, 0, 0}));

TEST(BarCaption, DrawnInBarColourOverEmptyAndBackgroundOverFilled) {
  TProgressBar bar;
  bar.resize(73, 21);
  bar.setPenColor(QColor(0xFF, 0, 0));
  bar.setColor(QColor(0xCC, 0xCC, 0xCC));
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(12);
  bar.setFont(font);
  bar.setCaption(QStringLiteral("MMMMMMMM"));
  auto countOnRow = [&](const QImage& image, int from, int to, const QColor& colour) {
    int n = 0;
    for (int y = 5; y < 16; ++y)
      for (int x = from; x < to; ++x)
        if (image.pixelColor(x, y) == colour) ++n;
    return n;
  };
  // Empty bar: the caption shows in red on grey.
  bar.setPosition(0);
  const QImage empty = bar.grab().toImage();
  EXPECT_GT(countOnRow(empty, 10, 63, QColor(0xFF, 0, 0)), 20);
  // Full bar: the caption shows in grey on red.
  bar.setPosition(100);
  const QImage full = bar.grab().toImage();
  EXPECT_GT(countOnRow(full, 10, 63, QColor(0xCC, 0xCC, 0xCC)), 20);
}

TEST(CrossThreadSetters, LandOnTheGuiThreadInOrder) {
  TLabel label;
  TProgressBar bar;
  TStatusBar status;
  std::vector<QString> seen;
  QObject::connect(&bar, &QProgressBar::valueChanged, &bar, [&](int v) {
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    seen.push_back(QString::number(v) + QLatin1Char('/') + label.text());
  });
  // The setters are GUI-thread calls; another thread reaches them through the GUI mailbox.
  std::thread worker([&] {
    for (int i = 1; i <= 50; ++i) {
      platform::postToGui(&label, [&label, i] { label.setCaption(QString::number(i)); });
      platform::postToGui(&bar, [&bar, i] { bar.setPosition(i); });
    }
    platform::postToGui(&status, [&status] { status.setSimpleText(QStringLiteral("done")); });
  });
  worker.join();
  // Nothing has been applied yet: the calls wait in the GUI thread's queue.
  EXPECT_EQ(status.text(), QString());
  QTRY_COMPARE(status.text(), QStringLiteral("done"));
  ASSERT_EQ(seen.size(), 50u);
  for (int i = 1; i <= 50; ++i) EXPECT_EQ(seen[i - 1], QString::number(i) + QLatin1Char('/') + QString::number(i));
}

TEST(KeepBottom, ChildrenKeepLeftAndBottomWhenTheParentGrows) {
  TForm form;
  form.resize(200, 150);
  auto* fill = new TBevel(&form);
  fill->setAlign(QStringLiteral("Client"));
  fill->setGeometry(0, 0, 200, 150);
  auto* group = new TBevel(fill);
  group->setGeometry(10, 60, 100, 50);  // Bottom 40
  auto* centred = new TPanel(fill);
  centred->setAlign(QStringLiteral("CenterX"));
  centred->setGeometry(50, 5, 100, 20);
  form.finishLoading();
  form.show();
  ASSERT_EQ(platform::componentBottom(group), 40);

  form.resize(260, 190);
  QCoreApplication::processEvents();
  EXPECT_EQ(fill->geometry(), QRect(0, 0, 260, 190));
  EXPECT_EQ(platform::componentLeft(group), 10);
  EXPECT_EQ(platform::componentBottom(group), 40);
  EXPECT_EQ(platform::componentBottom(centred), 125);
  EXPECT_EQ(platform::componentLeft(centred), 80);
}

TEST(FormPosition, LeftAndBottomCountFromTheScreensLowerLeftCorner) {
  TForm form;
  form.resize(239, 229);
  form.setLeft(120);
  form.setBottom(300);
  const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
  EXPECT_EQ(form.pos().x(), 120);
  EXPECT_EQ(form.pos().y(), screenHeight - 300 - form.frameGeometry().height());
  EXPECT_EQ(form.Left(), 120);
  EXPECT_EQ(form.Bottom(), 300);
  // Moving vertically keeps Left and the size.
  form.setBottom(-20);
  EXPECT_EQ(form.Left(), 120);
  EXPECT_EQ(form.Bottom(), -20);
  EXPECT_EQ(form.size(), QSize(239, 229));
}

// A form shown with a position off the screens: one that could not be reached comes back
// onto the screen whole; one at least half on it with its title bar inside stays as placed.
struct ReachCase {
  const char* name;
  // Left and Bottom from the screen's size (w, h) for a 200x100 form.
  std::function<QPoint(int w, int h)> stored;
  bool staysPut;
};

void PrintTo(const ReachCase& c, std::ostream* out) { *out << c.name; }

class FormReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(FormReach, AWindowThatCannotBeReachedComesBackOntoTheScreen) {
  const ReachCase& c = GetParam();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  TForm form;
  form.resize(200, 100);
  const QPoint stored = c.stored(screen.width(), screen.height());
  form.setBottom(stored.y());
  form.setLeft(stored.x());
  form.Show();
  // Where the frame is known only once the window is shown, the position is settled then.
  QTest::qWait(300);
  if (c.staysPut) {
    EXPECT_EQ(QPoint(form.Left(), form.Bottom()), stored);
  } else {
    EXPECT_TRUE(screen.contains(form.frameGeometry()))
        << "frame at " << form.frameGeometry().x() << "," << form.frameGeometry().y();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, FormReach,
    ::testing::Values(ReachCase{"OnTheScreen", [](int, int) { return QPoint(100, 100); }, true},
                      ReachCase{"PartlyOffToTheRight", [](int w, int) { return QPoint(w - 130, 100); }, true},
                      ReachCase{"HalfBelowTheScreen", [](int, int) { return QPoint(100, -48); }, true},
                      ReachCase{"FarUpRight", [](int, int) { return QPoint(5000, 5000); }, false},
                      ReachCase{"FarDownLeft", [](int, int) { return QPoint(-3000, -3000); }, false},
                      ReachCase{"MostlyOffToTheLeft", [](int, int) { return QPoint(-150, 100); }, false},
                      // Half of it on the screen, but the title bar above the screen's top edge.
                      ReachCase{"TitleBarAboveTheScreen", [](int, int h) { return QPoint(100, h - 50); }, false}),
    [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

TEST(FormSetup, RunsOnceOrAtEveryShowing) {
  TForm once;
  int onceCount = 0;
  QObject::connect(&once, &TForm::SetupShow, &once, [&] { ++onceCount; });
  once.Show();
  once.Hide();
  once.Show();
  EXPECT_EQ(onceCount, 1);

  TForm dialog;
  dialog.setSetupAtEveryShow(true);
  int dialogCount = 0;
  QObject::connect(&dialog, &TForm::SetupShow, &dialog, [&] {
    ++dialogCount;
    QMetaObject::invokeMethod(&dialog, [&] { dialog.Close(); }, Qt::QueuedConnection);
  });
  dialog.ShowModal();
  dialog.ShowModal();
  EXPECT_EQ(dialogCount, 2);
  EXPECT_FALSE(dialog.isVisible());
}

TEST(FormSetup, AFailedSetupLeavesTheWindowHiddenAndIsRetried) {
  TForm form;
  int attempts = 0;
  QObject::connect(&form, &TForm::SetupShow, &form, [&] {
    if (++attempts == 1) throw std::runtime_error("Cannot open ini-file.");
  });
  EXPECT_THROW(form.Show(), std::runtime_error);
  EXPECT_FALSE(form.isVisible());
  form.Show();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(attempts, 2);
}

TEST(FormClose, AnIgnoredCloseRequestStillReachesItsHandler) {
  TForm mini;
  mini.setIgnoreCloseRequest(true);
  int requests = 0;
  QObject::connect(&mini, &TForm::CloseRequest, &mini, [&] { ++requests; });
  mini.show();
  mini.close();
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(mini.isVisible());
}

}  // namespace

// The windows' colours on the desktop's palette: as they are on a light one; on a dark one every
// text reads (4.5:1 at least) over what is drawn behind it.
namespace {

QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
  dark.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
  dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
  return dark;
}

TEST(Colours, ContrastRatioAsTheAccessibilityRulesCountIt) {
  struct Case {
    QColor a, b;
    double ratio;
  };
  for (const Case& c : {Case{Qt::white, Qt::black, 21.0}, Case{Qt::red, Qt::red, 1.0},
                        Case{QColor(0xFF, 0, 0), Qt::white, 4.0}, Case{QColor(0, 0, 0xFF), Qt::white, 8.59}}) {
    EXPECT_NEAR(platform::ContrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString();
    EXPECT_NEAR(platform::ContrastRatio(c.b, c.a), c.ratio, 0.01) << "either way round";
  }
}

// The program's own pictures read from their text give what the image reader gives, pixel for
// pixel; a text whose lines do not match its header gives no picture.
TEST(Pictures, XpmTextGivesTheImageReadersPicture) {
  int seen = 0;
  for (const char* folder : {"icons", "glyphs"}) {
    const QDir dir(QStringLiteral(VARNO_RESOURCES_DIR "/") + QLatin1String(folder));
    for (const QString& name : dir.entryList({QStringLiteral("*.xpm")})) {
      QFile file(dir.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
      const QImage fromText = platform::XpmFromText(file.readAll());
      QImageReader reader(dir.filePath(name), "xpm");
      const QImage fromReader = reader.read();
      ASSERT_FALSE(fromReader.isNull()) << name.toStdString();
      EXPECT_EQ(fromText.convertToFormat(QImage::Format_ARGB32), fromReader.convertToFormat(QImage::Format_ARGB32))
          << name.toStdString();
      ++seen;
    }
  }
  EXPECT_GT(seen, 0) << "no pictures found";
}

TEST(Pictures, XpmTextNotMatchingItsHeaderGivesNoPicture) {
  struct Case {
    const char* text;
    bool picture;
  };
  for (const Case& c : {
           Case{"{ \"2 2 1 1\", \". c #FF0000\", \"..\", \"..\" }", true},
           Case{"{ \"2 2 1 1\", \". c #FF0000\", \"..\" }", false},            // a row missing
           Case{"{ \"2 2 1 1\", \". c #FF0000\", \"..\", \".\" }", false},     // a row too short
           Case{"{ \"2 2 2 1\", \". c #FF0000\", \"..\", \"..\" }", false},    // a colour missing
           Case{"{ \"2 2 1\", \". c #FF0000\", \"..\", \"..\" }", false},      // no characters per pixel
           Case{"{ \"2 x 1 1\", \". c #FF0000\", \"..\", \"..\" }", false},    // not a number
           Case{"{ \"2 2 1 1\", \". c #FF0000\", \"..\", \"..", false},        // unclosed
           Case{"no picture at all", false}}) {
    const QImage image = platform::XpmFromText(QByteArray(c.text));
    EXPECT_EQ(!image.isNull(), c.picture) << c.text;
    if (c.picture) {
      EXPECT_EQ(image.pixelColor(1, 1), QColor(0xFF, 0, 0)) << c.text;
    }
  }
}

// Against black every grey's ratio is its luminance's: the sRGB curve, exact to the last digits
// for each of the 256 levels (the curve's power is worked out without pow()).
TEST(Colours, EveryGreysLuminanceFollowsTheSrgbCurve) {
  for (int level = 0; level <= 255; ++level) {
    const double channel = QColor(level, level, level).redF();  // as the colour holds it
    const double linear = channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    EXPECT_NEAR(platform::ContrastRatio(QColor(level, level, level), Qt::black), (linear + 0.05) / 0.05, 1e-12)
        << "level " << level;
  }
}

TEST(Colours, TheWindowsColoursStayOnALightPaletteAndReadOnADarkOne) {
  const QPalette light;  // the default palette: light
  const QPalette dark = DarkPalette();
  ASSERT_FALSE(platform::IsDarkPalette(light));
  ASSERT_TRUE(platform::IsDarkPalette(dark));
  const QColor silver(0xC0, 0xC0, 0xC0);
  // The readings' red, the headings' blue, the white "+008" on silver.
  for (const QColor& text : {QColor(0xFF, 0, 0), QColor(0, 0, 0xFF), QColor(Qt::white)}) {
    EXPECT_EQ(platform::TextOn(text, silver, light), text) << "changed on a light palette";
    const QColor background = platform::BackgroundOn(silver, QPalette::Base, dark);
    EXPECT_EQ(background, dark.color(QPalette::Base));
    const QColor shown = platform::TextOn(text, background, dark);
    EXPECT_GE(platform::ContrastRatio(shown, background), platform::kReadableContrast) << text.name().toStdString();
    if (text != Qt::white) {
      EXPECT_EQ(shown.hslHue(), text.hslHue()) << "the hue is kept";
    }
  }
  EXPECT_EQ(platform::BackgroundOn(silver, QPalette::Window, light), silver);
  // Over a red bar's fill the text is black or white, whichever reads.
  EXPECT_GE(platform::ContrastRatio(platform::TextOverFill(Qt::red), Qt::red), platform::kReadableContrast);
}

TEST(Colours, ALabelOnADarkDesktopReadsOverItsOwnBackground) {
  const QPalette before = QGuiApplication::palette();
  QGuiApplication::setPalette(DarkPalette());
  {
    TLabel label;
    label.setPenColor(QColor(0xFF, 0, 0));
    label.setColor(QColor(0xC0, 0xC0, 0xC0));
    const QColor text = label.palette().color(QPalette::WindowText);
    const QColor back = label.palette().color(QPalette::Window);
    EXPECT_GE(platform::ContrastRatio(text, back), platform::kReadableContrast);
    TEdit edit;
    edit.setPenColor(Qt::white);
    edit.setColor(QColor(0xC0, 0xC0, 0xC0));
    EXPECT_GE(platform::ContrastRatio(edit.palette().color(QPalette::Text), edit.palette().color(QPalette::Base)),
              platform::kReadableContrast);
  }
  QGuiApplication::setPalette(before);
  TLabel light;
  light.setPenColor(QColor(0xFF, 0, 0));
  EXPECT_EQ(light.palette().color(QPalette::WindowText), QColor(0xFF, 0, 0)) << "a light desktop keeps the red";
}

}  // namespace
