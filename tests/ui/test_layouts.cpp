// SPDX-License-Identifier: GPL-3.0-or-later
// Layout tests: the three windows as built from their .ui descriptions, against the layout tables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ComponentLayout.h"
#include "Components.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

namespace {

enum class Window { Main, Mini, Dialog };

const char* windowName(Window w) {
  switch (w) {
    case Window::Main: return "Form1";
    case Window::Mini: return "Form3";
    case Window::Dialog: return "Form2";
  }
  return "";
}

// A fresh window, built exactly as the program builds it (the setup handler does not run).
std::unique_ptr<TForm> makeWindow(Window w) {
  switch (w) {
    case Window::Main: return std::make_unique<TForm1>();
    case Window::Mini: return std::make_unique<TForm3>();
    case Window::Dialog: return std::make_unique<TForm2>();
  }
  return nullptr;
}

// The form itself or one of its components, by name.
QObject* byName(TForm* form, const char* name) {
  if (form->objectName() == QLatin1String(name)) return form;
  return form->findChild<QObject*>(QString::fromLatin1(name));
}

constexpr int kNoPosition = INT_MIN;  // non-visual component: position and size do not matter
constexpr long kInherited = -1;       // text in the window's text colour
constexpr long kNoPen = -2;           // the kind has no text colour of its own

// One line of a layout table. Left/Bottom from the parent's lower-left corner, vertical axis up.
struct Row {
  const char* name;
  const char* kind;
  const char* parent;
  int left;
  int bottom;
  int width;
  int height;
  const char* caption;  // caption, edit text or status text; nullptr: the kind shows none
  const char* align;    // "Left"/"Center" text alignment; nullptr: not set by the table
  long pen;             // 0xRRGGBB, kInherited or kNoPen
};

// The captions were sized for a narrow 9-point face: the condensed DejaVu fits them (the plain one
// cuts "Alarm Action:" and "Play WAV / Msg Box"). The bars take a small fixed-pitch face.
constexpr const char* kWindowFont = "DejaVu Sans Condensed";
constexpr const char* kBarFont = "DejaVu Sans Mono";

constexpr long kBlue = 0x0000FF;
constexpr long kRed = 0xFF0000;
constexpr long kBlack = 0x000000;

const std::vector<Row> kMainRows = {
    {"Bevel1", "TBevel", "Form1", 0, 0, 239, 229, nullptr, nullptr, kNoPen},
    {"Bevel2", "TBevel", "Bevel1", 6, 45, 125, 77, nullptr, nullptr, kNoPen},
    {"Panel4", "TPanel", "Bevel2", 5, 52, 87, 20, "Temperature:", "Center", kBlue},
    {"Panel5", "TPanel", "Bevel2", 5, 28, 39, 20, "MB :", "Left", kInherited},
    {"Panel7", "TPanel", "Bevel2", 5, 6, 39, 20, "CPU :", "Left", kInherited},
    {"MB_Temp", "TProgressBar", "Bevel2", 46, 28, 73, 21, "n/a", nullptr, kRed},
    {"CPU_Temp", "TProgressBar", "Bevel2", 46, 5, 73, 21, "n/a", nullptr, kRed},
    {"BitBtn3", "TBitBtn", "Bevel2", 97, 52, 22, 21, "", nullptr, kNoPen},
    {"Bevel3", "TBevel", "Bevel1", 6, 125, 125, 97, nullptr, nullptr, kNoPen},
    {"Panel1", "TPanel", "Bevel3", 11, 52, 54, 20, "Chassis:", "Left", kInherited},
    {"Panel2", "TPanel", "Bevel3", 11, 30, 54, 20, "CPU:", "Left", kInherited},
    {"Panel3", "TPanel", "Bevel3", 11, 8, 54, 20, "Power:", "Left", kInherited},
    {"Power_Fan", "TLabel", "Bevel3", 68, 9, 44, 17, "n/a", nullptr, kRed},
    {"CPU_Fan", "TLabel", "Bevel3", 68, 31, 44, 17, "n/a", nullptr, kRed},
    {"Chassis_Fan", "TLabel", "Bevel3", 68, 52, 44, 17, "n/a", nullptr, kRed},
    {"Panel6", "TPanel", "Bevel3", 28, 76, 69, 17, "Fan:", "Center", kBlue},
    {"Bevel4", "TBevel", "Bevel1", 134, 45, 99, 177, nullptr, nullptr, kNoPen},
    {"Panel8", "TPanel", "Bevel4", 15, 155, 69, 17, "Voltages:", "Center", kBlue},
    {"Panel9", "TPanel", "Bevel4", 7, 106, 43, 20, "+3.3v:", "Left", kInherited},
    {"v3_3", "TLabel", "Bevel4", 55, 107, 40, 17, "n/a", nullptr, kRed},
    {"v5", "TLabel", "Bevel4", 55, 83, 40, 17, "n/a", nullptr, kRed},
    {"Panel10", "TPanel", "Bevel4", 7, 81, 43, 20, "+5v:", "Left", kInherited},
    {"v12", "TLabel", "Bevel4", 55, 57, 40, 17, "n/a", nullptr, kRed},
    {"Panel11", "TPanel", "Bevel4", 7, 56, 43, 20, "+12v:", "Left", kInherited},
    {"Panel12", "TPanel", "Bevel4", 7, 33, 43, 20, "-12v:", "Left", kInherited},
    {"v12m", "TLabel", "Bevel4", 55, 35, 40, 17, "n/a", nullptr, kRed},
    {"Panel13", "TPanel", "Bevel4", 7, 9, 43, 20, "-5v:", "Left", kInherited},
    {"v5m", "TLabel", "Bevel4", 55, 11, 40, 17, "n/a", nullptr, kRed},
    {"vcore", "TLabel", "Bevel4", 55, 131, 40, 17, "n/a", nullptr, kRed},
    {"Panel14", "TPanel", "Bevel4", 7, 130, 43, 20, "vCore:", "Left", kInherited},
    {"StatusBar1", "TStatusBar", "Bevel1", 7, 6, 139, 25, "", nullptr, kNoPen},
    {"BitBtn1", "TBitBtn", "Bevel1", 176, 4, 60, 30, "Exit", nullptr, kNoPen},
    {"BitBtn2", "TBitBtn", "Bevel1", 147, 4, 30, 30, "", nullptr, kNoPen},
    {"AudioD1", "TAudioDevice", "Bevel1", kNoPosition, kNoPosition, kNoPosition, kNoPosition, nullptr, nullptr,
     kNoPen},
};

const std::vector<Row> kMiniRows = {
    {"Bevel1", "TBevel", "Form3", 0, 0, 136, 87, nullptr, nullptr, kNoPen},
    {"Bevel2", "TBevel", "Bevel1", 5, 5, 125, 77, nullptr, nullptr, kNoPen},
    {"Panel1", "TPanel", "Bevel2", 4, 52, 87, 20, "Temperature:", "Center", kBlue},
    {"Panel2", "TPanel", "Bevel2", 5, 28, 39, 20, "MB :", "Left", kInherited},
    {"Panel3", "TPanel", "Bevel2", 5, 6, 39, 20, "CPU :", "Left", kInherited},
    {"MB_Temp1", "TProgressBar", "Bevel2", 46, 28, 73, 21, "n/a", nullptr, kRed},
    {"CPU_Temp1", "TProgressBar", "Bevel2", 46, 5, 73, 21, "n/a", nullptr, kRed},
    {"BitBtn1", "TBitBtn", "Bevel2", 98, 52, 22, 21, "", nullptr, kNoPen},
};

const std::vector<Row> kDialogRows = {
    {"Bevel1", "TBevel", "Form2", 0, 0, 392, 350, nullptr, nullptr, kNoPen},
    {"BitBtn1", "TBitBtn", "Bevel1", 64, 14, 100, 30, "Save", nullptr, kNoPen},
    {"BitBtn2", "TBitBtn", "Bevel1", 229, 14, 100, 30, "Cancel", nullptr, kNoPen},
    {"Bevel2", "TBevel", "Bevel1", 52, 233, 133, 82, nullptr, nullptr, kNoPen},
    {"Panel1", "TPanel", "Bevel2", 7, 56, 106, 21, "CPU Temp. Adj.", "Center", kBlue},
    {"Edit1", "TEditN", "Bevel2", 46, 20, 47, 22, "+000", "Center", kInherited},
    {"Bevel3", "TBevel", "Bevel1", 192, 232, 140, 83, nullptr, nullptr, kNoPen},
    {"Panel2", "TPanel", "Bevel3", 8, 58, 106, 21, "Generic Settings:", "Left", kBlue},
    {"AlOnTop", "TCheckBox", "Bevel3", 9, 8, 120, 20, "Always On Top", nullptr, kNoPen},
    {"CelsFaren", "TCheckBox", "Bevel3", 9, 32, 118, 20, "Celsius/Fahrenheit", nullptr, kNoPen},
    {"Panel3", "TPanel", "Bevel1", 62, 322, 136, 22, "Update Monitor Every", "Center", kInherited},
    {"Edit2", "TEditN", "Bevel1", 201, 322, 68, 22, "1000", "Center", kInherited},
    {"Panel4", "TPanel", "Bevel1", 274, 322, 47, 22, "msec.", "Center", kInherited},
    {"Bevel4", "TBevel", "Bevel1", 8, 50, 376, 178, nullptr, nullptr, kNoPen},
    {"Panel5", "TPanel", "Bevel4", 5, 151, 94, 21, "Alarm Settings:", "Left", kBlue},
    {"Panel6", "TPanel", "Bevel4", 50, 120, 71, 22, "CPU Temp.", "Left", kBlack},
    {"MaxCPUT", "TEditN", "Bevel4", 122, 120, 46, 22, "0", "Center", kRed},
    {"MaxMBT", "TEditN", "Bevel4", 261, 120, 46, 22, "0", "Center", kRed},
    {"Panel7", "TPanel", "Bevel4", 194, 120, 66, 22, "MB Temp.", "Left", kBlack},
    {"CPUEn", "TCheckBox", "Bevel4", 50, 100, 87, 20, "Enable/Dis.", nullptr, kNoPen},
    {"MBEn", "TCheckBox", "Bevel4", 194, 100, 87, 20, "Enable/Dis.", nullptr, kNoPen},
    {"Panel8", "TPanel", "Bevel4", 6, 72, 81, 21, "Alarm Action:", "Left", kBlue},
    {"PlayW", "TCheckBox", "Bevel4", 6, 48, 135, 20, "Play WAV / Msg Box", nullptr, kNoPen},
    {"Panel9", "TPanel", "Bevel4", 6, 16, 63, 22, "CPU WAV:", "Left", kBlack},
    {"CPUWav", "TEditN", "Bevel4", 72, 16, 101, 22, "CPUWarn.WAV", "Center", kRed},
    {"MBWav", "TEditN", "Bevel4", 260, 16, 101, 22, "MBWarn.WAV", "Center", kRed},
    {"Panel10", "TPanel", "Bevel4", 194, 16, 63, 22, "MB WAV:", "Left", kBlack},
};

const std::vector<Row>& rowsOf(Window w) {
  switch (w) {
    case Window::Main: return kMainRows;
    case Window::Mini: return kMiniRows;
    case Window::Dialog: return kDialogRows;
  }
  return kMainRows;
}

// The text a component shows, under the property name its kind uses.
QVariant captionOf(const QObject* c) {
  for (const char* property : {"Caption", "Text", "SimpleText"}) {
    const QVariant v = c->property(property);
    if (v.isValid()) return v;
  }
  return {};
}

bool isBar(const QObject* c) { return qobject_cast<const TProgressBar*>(c) != nullptr; }

// The components of a window in creation order (a parent before its children, siblings in order).
void collectComponents(const QWidget* parent, QStringList& names) {
  for (const QObject* child : parent->children()) {
    const auto* w = qobject_cast<const QWidget*>(child);
    if (w == nullptr || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
    names << w->objectName();
    collectComponents(w, names);
  }
}

// Waits until a shown window has taken a new size (the platform applies it asynchronously).
bool waitForSize(QWidget* w, QSize size) {
  for (int i = 0; i < 100 && w->size() != size; ++i) QTest::qWait(10);
  return w->size() == size;
}

// ---- every component against its table row ----

struct ComponentCase {
  Window window;
  Row row;
};

std::vector<ComponentCase> casesOf(Window w) {
  std::vector<ComponentCase> cases;
  for (const Row& row : rowsOf(w)) cases.push_back({w, row});
  return cases;
}

class LayoutTable : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(LayoutTable, ComponentMatchesItsRow) {
  const auto& [window, row] = GetParam();
  const auto form = makeWindow(window);
  const QList<QWidget*> found = form->findChildren<QWidget*>(QString::fromLatin1(row.name));
  ASSERT_EQ(found.size(), 1) << "one component named " << row.name;
  const QWidget* c = found.front();

  EXPECT_STREQ(c->metaObject()->className(), row.kind);
  ASSERT_NE(c->parentWidget(), nullptr);
  EXPECT_EQ(c->parentWidget()->objectName().toStdString(), row.parent);

  if (row.width != kNoPosition) {
    EXPECT_EQ(platform::componentLeft(c), row.left) << "Left";
    EXPECT_EQ(platform::componentBottom(c), row.bottom) << "Bottom";
    EXPECT_EQ(c->width(), row.width) << "Width";
    EXPECT_EQ(c->height(), row.height) << "Height";
  }

  const QVariant caption = captionOf(c);
  if (row.caption == nullptr) {
    EXPECT_FALSE(caption.isValid()) << "a " << row.kind << " shows no caption";
  } else {
    EXPECT_EQ(caption.toString().toStdString(), row.caption);
  }

  if (row.align != nullptr) {
    EXPECT_EQ(c->property("Alignment").toString().toStdString(), row.align);
  }

  const QVariant pen = c->property("PenColor");
  if (row.pen == kNoPen) {
    EXPECT_FALSE(pen.isValid());
  } else if (row.pen == kInherited) {
    EXPECT_FALSE(pen.value<QColor>().isValid()) << "text colour should be inherited from the window";
  } else {
    EXPECT_EQ(pen.value<QColor>(), QColor::fromRgb(static_cast<QRgb>(row.pen)));
  }

  // The window's narrow proportional 9-point font everywhere, a small fixed-pitch one in the bars.
  const QFontInfo font(c->font());
  if (isBar(c)) {
    EXPECT_EQ(font.family().toStdString(), kBarFont);
    EXPECT_TRUE(font.fixedPitch());
    EXPECT_EQ(font.pointSize(), 8);
  } else {
    EXPECT_EQ(font.family().toStdString(), kWindowFont);
    EXPECT_EQ(font.pointSize(), 9);
  }
}

std::string componentCaseName(const ::testing::TestParamInfo<ComponentCase>& info) { return info.param.row.name; }
// Test lists show the case's name.
void PrintTo(const ComponentCase& param, std::ostream* out) { *out << componentCaseName({param, 0}); }

INSTANTIATE_TEST_SUITE_P(Form1, LayoutTable, ::testing::ValuesIn(casesOf(Window::Main)), componentCaseName);
INSTANTIATE_TEST_SUITE_P(Form3, LayoutTable, ::testing::ValuesIn(casesOf(Window::Mini)), componentCaseName);
INSTANTIATE_TEST_SUITE_P(Form2, LayoutTable, ::testing::ValuesIn(casesOf(Window::Dialog)), componentCaseName);

// ---- per window ----

class WindowLayout : public ::testing::TestWithParam<Window> {};

std::string windowCaseName(const ::testing::TestParamInfo<Window>& info) { return windowName(info.param); }
// Test lists show the case's name.
void PrintTo(const Window& param, std::ostream* out) { *out << windowCaseName({param, 0}); }

// The description holds exactly the table's components, created in the table's order.
TEST_P(WindowLayout, ComponentsAreCreatedInTableOrder) {
  const auto form = makeWindow(GetParam());
  QStringList expected;
  for (const Row& row : rowsOf(GetParam())) expected << QString::fromLatin1(row.name);
  QStringList actual;
  collectComponents(form.get(), actual);
  EXPECT_EQ(actual, expected);
}

// Bevel1 fills the window, the title plates of the fan and voltage groups and the dialog's alarm
// group are centred horizontally, nothing else is aligned. Bevel1 is a raised box, the groups
// raised frames.
TEST_P(WindowLayout, AlignmentsAndBevelShapes) {
  const std::map<Window, std::map<std::string, std::string>> aligned = {
      {Window::Main, {{"Bevel1", "Client"}, {"Panel6", "CenterX"}, {"Panel8", "CenterX"}}},
      {Window::Mini, {{"Bevel1", "Client"}}},
      {Window::Dialog, {{"Bevel1", "Client"}, {"Bevel4", "CenterX"}}},
  };
  const auto form = makeWindow(GetParam());
  std::map<std::string, std::string> actual;
  for (const Row& row : rowsOf(GetParam())) {
    const auto* c = form->findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(c, nullptr) << row.name;
    const QString align = c->property("Align").toString();
    if (!align.isEmpty() && align != QLatin1String("None")) actual[row.name] = align.toStdString();
    if (const auto* bevel = qobject_cast<const TBevel*>(c)) {
      EXPECT_EQ(bevel->Shape().toStdString(), std::string(row.name) == "Bevel1" ? "Box" : "Frame") << row.name;
      EXPECT_EQ(bevel->Style().toStdString(), "Raised") << row.name;
    }
  }
  EXPECT_EQ(actual, aligned.at(GetParam()));
}

// Only buttons, check boxes and edit fields take the focus; plates, readings, bars, bevels and
// the status line never do.
TEST_P(WindowLayout, OnlyControlsTakeTheFocus) {
  const auto form = makeWindow(GetParam());
  for (const Row& row : rowsOf(GetParam())) {
    const auto* c = form->findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(c, nullptr) << row.name;
    const std::string kind = row.kind;
    const bool control = kind == "TBitBtn" || kind == "TCheckBox" || kind == "TEditN";
    EXPECT_EQ((c->focusPolicy() & Qt::TabFocus) != 0, control) << row.name;
  }
}

// Enlarging the window: Bevel1 follows the client area, every other component keeps its Left
// and Bottom (so the new space opens above the groups); a centred group stays centred.
TEST_P(WindowLayout, EnlargingKeepsEveryGroupAtItsLeftAndBottom) {
  const auto form = makeWindow(GetParam());
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const QSize grown = form->size() + QSize(60, 40);
  form->resize(grown);
  ASSERT_TRUE(waitForSize(form.get(), grown));

  for (const Row& row : rowsOf(GetParam())) {
    if (row.width == kNoPosition) continue;
    const auto* c = form->findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(c, nullptr) << row.name;
    SCOPED_TRACE(row.name);
    if (std::string(row.name) == "Bevel1") {
      EXPECT_EQ(c->geometry(), QRect(QPoint(0, 0), grown));
      continue;
    }
    EXPECT_EQ(platform::componentBottom(c), row.bottom);
    EXPECT_EQ(c->size(), QSize(row.width, row.height));
    if (c->property("Align").toString() == QLatin1String("CenterX")) {
      EXPECT_EQ(platform::componentLeft(c), (c->parentWidget()->width() - row.width) / 2);
    } else {
      EXPECT_EQ(platform::componentLeft(c), row.left);
    }
  }
  form->hide();
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowLayout, ::testing::Values(Window::Main, Window::Mini, Window::Dialog),
                         windowCaseName);

// ---- window properties ----

struct WindowRow {
  Window window;
  const char* caption;
  QSize client;
  int left;
  int bottom;
  bool minimise;
  bool close;  // system menu with its Close item, and the close button
  bool maximise;
  bool setupAtEveryShow;
  bool ignoreCloseRequest;
};

const WindowRow kWindowRows[] = {
    {Window::Main, "VARNO Monitor", {239, 229}, 4, 22, true, true, false, false, false},
    {Window::Mini, "VARNO", {136, 87}, 272, 23, true, false, false, false, true},
    {Window::Dialog, "Settings", {392, 350}, 443, 23, true, true, true, true, false},
};

class WindowProperties : public ::testing::TestWithParam<WindowRow> {};

TEST_P(WindowProperties, MatchTheTable) {
  const WindowRow& expected = GetParam();
  const auto form = makeWindow(expected.window);
  EXPECT_EQ(form->objectName().toStdString(), windowName(expected.window));
  EXPECT_EQ(form->Caption().toStdString(), expected.caption);
  EXPECT_EQ(form->windowTitle().toStdString(), expected.caption);
  EXPECT_EQ(form->size(), expected.client);
  EXPECT_EQ(form->Left(), expected.left);
  EXPECT_EQ(form->Bottom(), expected.bottom);
  EXPECT_EQ(form->SetupAtEveryShow(), expected.setupAtEveryShow);
  EXPECT_EQ(form->IgnoreCloseRequest(), expected.ignoreCloseRequest);

  const QFontInfo font(form->font());
  EXPECT_EQ(font.family().toStdString(), kWindowFont);
  EXPECT_EQ(font.pointSize(), 9);

  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_EQ(form->windowType(), Qt::Window);
  if (expected.minimise && expected.close && expected.maximise) {
    // The library default: the window system's full frame.
    EXPECT_FALSE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(form->BorderIcons().isEmpty());
  } else {
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), expected.minimise);
    EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), expected.close);
    // Qt adds the system-menu hint to any window with a frame button, so only a window that
    // may be closed is checked for it; what counts for the mini window is the missing close.
    if (expected.close) {
      EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    }
    EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), expected.maximise);
  }
}

std::string windowRowName(const ::testing::TestParamInfo<WindowRow>& info) {
  return windowName(info.param.window);
}
// Test lists show the case's name.
void PrintTo(const WindowRow& param, std::ostream* out) { *out << windowRowName({param, 0}); }

INSTANTIATE_TEST_SUITE_P(Windows, WindowProperties, ::testing::ValuesIn(kWindowRows), windowRowName);

// Only the main window carries the program icon, in its four sizes.
TEST(WindowIcon, MainWindowHasTheProgramIconInFourSizes) {
  const auto main = makeWindow(Window::Main);
  const QList<QSize> sizes = main->windowIcon().availableSizes();
  for (int side : {16, 20, 32, 40}) {
    EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
  }
  EXPECT_EQ(sizes.size(), 4);
  EXPECT_TRUE(makeWindow(Window::Mini)->Icon().isEmpty());
  EXPECT_TRUE(makeWindow(Window::Dialog)->Icon().isEmpty());
}

// ---- handler bindings ----

struct Binding {
  Window window;
  const char* sender;
  const char* signal;
  const char* handler;  // nullptr: the event is bound to no handler
};

const Binding kBindings[] = {
    {Window::Main, "Form1", "SetupShow()", "Form1OnSetupShow()"},
    {Window::Main, "BitBtn3", "clicked()", "BitBtn3OnClick()"},
    {Window::Main, "BitBtn1", "clicked()", "BitBtn1OnClick()"},
    {Window::Main, "BitBtn2", "clicked()", "BitBtn2OnClick()"},
    {Window::Mini, "Form3", "SetupShow()", "Form3OnSetupShow()"},
    {Window::Mini, "BitBtn1", "clicked()", "BitBtn1OnClick()"},
    // A close request to the mini window acts like its button.
    {Window::Mini, "Form3", "CloseRequest()", "BitBtn1OnClick()"},
    {Window::Dialog, "Form2", "SetupShow()", "Form2OnSetupShow()"},
    {Window::Dialog, "BitBtn1", "clicked()", "BitBtn1OnClick()"},
    {Window::Dialog, "BitBtn2", "clicked()", "BitBtn2OnClick()"},
    {Window::Dialog, "AlOnTop", "clicked()", "AlOnTopOnClick()"},
    {Window::Dialog, "CelsFaren", "clicked()", "CelsFarenOnClick()"},
    {Window::Dialog, "CPUEn", "clicked()", nullptr},
    {Window::Dialog, "MBEn", "clicked()", nullptr},
    {Window::Dialog, "PlayW", "clicked()", nullptr},
};

class HandlerBinding : public ::testing::TestWithParam<Binding> {};

// The event reaches exactly the named handler of the window class (the handlers do real work, so
// the connection is checked rather than fired: disconnecting succeeds only if it was made).
TEST_P(HandlerBinding, EventIsBoundToItsHandlerOnly) {
  const Binding& b = GetParam();
  const auto form = makeWindow(b.window);
  QObject* sender = byName(form.get(), b.sender);
  ASSERT_NE(sender, nullptr) << b.sender;
  const QByteArray signal = QByteArray("2") + b.signal;  // as SIGNAL() writes it

  if (b.handler != nullptr) {
    const QMetaObject* meta = form->metaObject();
    const int index = meta->indexOfSlot(b.handler);
    ASSERT_GE(index, 0) << b.handler << " is no slot of " << meta->className();
    EXPECT_GE(index, meta->methodOffset()) << b.handler << " should be declared by " << meta->className();
    const QByteArray slot = QByteArray("1") + b.handler;  // as SLOT() writes it
    EXPECT_TRUE(QObject::disconnect(sender, signal.constData(), form.get(), slot.constData()))
        << b.sender << " " << b.signal << " is not bound to " << b.handler;
  }
  EXPECT_FALSE(QObject::disconnect(sender, signal.constData(), form.get(), nullptr))
      << b.sender << " " << b.signal << " reaches another handler of the window";
}

std::string bindingName(const ::testing::TestParamInfo<Binding>& info) {
  std::string name = std::string(windowName(info.param.window)) + "_" + info.param.sender + "_";
  for (const char* c = info.param.signal; *c != '\0' && *c != '('; ++c) name += *c;
  return name;
}
// Test lists show the case's name.
void PrintTo(const Binding& param, std::ostream* out) { *out << bindingName({param, 0}); }

INSTANTIATE_TEST_SUITE_P(Windows, HandlerBinding, ::testing::ValuesIn(kBindings), bindingName);

// ---- keyboard order ----

struct TabCycle {
  Window window;
  std::vector<const char*> order;
};

// The keyboard cycle follows the windows as they are seen: from the top down, and left to right
// within a row. Main window: the mini-window button at the top of the temperature group, then the
// settings button and Exit at the bottom. Dialog: the refresh interval on the top line, the CPU
// correction group, the general group (the Celsius box above the on-top box), the alarm group row
// by row, then Save and Cancel; the dialog opens with the focus on the top field.
const TabCycle kTabCycles[] = {
    {Window::Main, {"BitBtn3", "BitBtn2", "BitBtn1"}},
    {Window::Dialog,
     {"Edit2", "Edit1", "CelsFaren", "AlOnTop", "MaxCPUT", "MaxMBT", "CPUEn", "MBEn", "PlayW", "CPUWav", "MBWav",
      "BitBtn1", "BitBtn2"}},
};

class TabOrder : public ::testing::TestWithParam<TabCycle> {};

// Tab from the first control visits every control once, in order, and comes back to the first.
TEST_P(TabOrder, TabVisitsTheControlsInOrder) {
  const TabCycle& cycle = GetParam();
  const auto form = makeWindow(cycle.window);
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QWidget* first = form->findChild<QWidget*>(QString::fromLatin1(cycle.order.front()));
  ASSERT_NE(first, nullptr);
  first->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), first);

  std::vector<std::string> visited;
  for (size_t i = 0; i < cycle.order.size(); ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    visited.push_back(focus->objectName().toStdString());
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  std::vector<std::string> expected(cycle.order.begin(), cycle.order.end());
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(QApplication::focusWidget(), first) << "the cycle closes";
  form->hide();
}

std::string tabCycleName(const ::testing::TestParamInfo<TabCycle>& info) { return windowName(info.param.window); }
// Test lists show the case's name.
void PrintTo(const TabCycle& param, std::ostream* out) { *out << tabCycleName({param, 0}); }

INSTANTIATE_TEST_SUITE_P(Windows, TabOrder, ::testing::ValuesIn(kTabCycles), tabCycleName);

// ---- what the components hold besides position and caption ----

struct BarRow {
  Window window;
  const char* name;
  int max;
};

const BarRow kBars[] = {
    {Window::Main, "MB_Temp", 100},
    {Window::Main, "CPU_Temp", 125},
    {Window::Mini, "MB_Temp1", 100},
    {Window::Mini, "CPU_Temp1", 125},
};

class BarSettings : public ::testing::TestWithParam<BarRow> {};

// Empty at creation, range 0..max, and "127°F" fits the bar in its small font.
TEST_P(BarSettings, RangeAndReadableCaption) {
  const auto form = makeWindow(GetParam().window);
  const auto* bar = form->findChild<TProgressBar*>(QString::fromLatin1(GetParam().name));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Min(), 0);
  EXPECT_EQ(bar->Max(), GetParam().max);
  EXPECT_EQ(bar->Position(), 0);
  EXPECT_EQ(bar->FilledPercent(), 0);
  const QFontMetrics metrics(bar->font());
  const QRect inner = bar->rect().adjusted(1, 1, -1, -1);
  EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("127\u00B0F")), inner.width() - 8);
  EXPECT_LE(metrics.height(), inner.height());
  EXPECT_GE(metrics.height(), 9) << "too small to read";
}

std::string barName(const ::testing::TestParamInfo<BarRow>& info) { return info.param.name; }
// Test lists show the case's name.
void PrintTo(const BarRow& param, std::ostream* out) { *out << barName({param, 0}); }

INSTANTIATE_TEST_SUITE_P(Bars, BarSettings, ::testing::ValuesIn(kBars), barName);

struct AccessibleRow {
  Window window;
  const char* name;
  const char* accessibleName;  // nullptr: none of its own (a bar's is its caption)
  const char* description;     // nullptr: none
};

const AccessibleRow kAccessible[] = {
    {Window::Main, "BitBtn3", "Mini window", nullptr},
    {Window::Main, "BitBtn2", "Settings", nullptr},
    {Window::Main, "Chassis_Fan", nullptr, "Chassis fan speed"},
    {Window::Main, "CPU_Fan", nullptr, "CPU fan speed"},
    {Window::Main, "Power_Fan", nullptr, "Power supply fan speed"},
    {Window::Main, "vcore", nullptr, "CPU core voltage"},
    {Window::Main, "v3_3", nullptr, "+3.3 V supply"},
    {Window::Main, "v5", nullptr, "+5 V supply"},
    {Window::Main, "v12", nullptr, "+12 V supply"},
    {Window::Main, "v12m", nullptr, "-12 V supply"},
    {Window::Main, "v5m", nullptr, "-5 V supply"},
    {Window::Main, "MB_Temp", "n/a", "Mainboard temperature"},
    {Window::Main, "CPU_Temp", "n/a", "CPU temperature"},
    {Window::Mini, "BitBtn1", "Main window", nullptr},
    {Window::Mini, "MB_Temp1", "n/a", "Mainboard temperature"},
    {Window::Mini, "CPU_Temp1", "n/a", "CPU temperature"},
};

class Accessibility : public ::testing::TestWithParam<AccessibleRow> {};

TEST_P(Accessibility, NameAndDescription) {
  const AccessibleRow& row = GetParam();
  const auto form = makeWindow(row.window);
  const auto* c = form->findChild<QWidget*>(QString::fromLatin1(row.name));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->accessibleName().toStdString(), row.accessibleName ? row.accessibleName : "");
  EXPECT_EQ(c->accessibleDescription().toStdString(), row.description ? row.description : "");
}

std::string accessibleName(const ::testing::TestParamInfo<AccessibleRow>& info) {
  return std::string(windowName(info.param.window)) + "_" + info.param.name;
}
// Test lists show the case's name.
void PrintTo(const AccessibleRow& param, std::ostream* out) { *out << accessibleName({param, 0}); }

INSTANTIATE_TEST_SUITE_P(Windows, Accessibility, ::testing::ValuesIn(kAccessible), accessibleName);

// Every check box of the dialog is stored checked; the two interval and correction fields take
// digits only and may not be left empty, the others keep the edit control's defaults.
TEST(DialogControls, CheckBoxesAndEditSettings) {
  const auto form = makeWindow(Window::Dialog);
  for (const char* name : {"AlOnTop", "CelsFaren", "CPUEn", "MBEn", "PlayW"}) {
    const auto* box = form->findChild<TCheckBox*>(QString::fromLatin1(name));
    ASSERT_NE(box, nullptr) << name;
    EXPECT_TRUE(box->isChecked()) << name;
  }
  for (const char* name : {"Edit1", "Edit2"}) {
    const auto* edit = form->findChild<TEditN*>(QString::fromLatin1(name));
    ASSERT_NE(edit, nullptr) << name;
    EXPECT_EQ(edit->ValidChars().toStdString(), "[0..9]") << name;
    EXPECT_TRUE(edit->RequiredField()) << name;
    EXPECT_TRUE(edit->setContains(U'7')) << name;
    EXPECT_FALSE(edit->setContains(U'x')) << name;
  }
  for (const char* name : {"MaxCPUT", "MaxMBT", "CPUWav", "MBWav"}) {
    const auto* edit = form->findChild<TEditN*>(QString::fromLatin1(name));
    ASSERT_NE(edit, nullptr) << name;
    EXPECT_EQ(edit->ValidChars().toStdString(), "[]") << name;
    EXPECT_FALSE(edit->RequiredField()) << name;
  }
}

// ---- pictures ----

struct GlyphRow {
  Window window;
  const char* button;
  const char* glyph;
  int side;
  const char* layout;
};

const GlyphRow kGlyphs[] = {
    {Window::Main, "BitBtn3", ":/glyphs/collapse.xpm", 10, "GlyphTop"},
    {Window::Main, "BitBtn1", ":/glyphs/exit.xpm", 20, "GlyphLeft"},
    {Window::Main, "BitBtn2", ":/glyphs/spanner.xpm", 20, "GlyphLeft"},
    {Window::Mini, "BitBtn1", ":/glyphs/expand.xpm", 10, "GlyphTop"},
    {Window::Dialog, "BitBtn1", ":/glyphs/save.xpm", 20, "GlyphLeft"},
    {Window::Dialog, "BitBtn2", ":/glyphs/cancel.xpm", 20, "GlyphLeft"},
};

class ButtonGlyph : public ::testing::TestWithParam<GlyphRow> {};

TEST_P(ButtonGlyph, ButtonShowsItsPicture) {
  const GlyphRow& row = GetParam();
  const auto form = makeWindow(row.window);
  const auto* button = form->findChild<TBitBtn*>(QString::fromLatin1(row.button));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Glyph().toStdString(), row.glyph);
  EXPECT_EQ(button->Layout().toStdString(), row.layout);
  const QPixmap picture(QString::fromLatin1(row.glyph));
  ASSERT_FALSE(picture.isNull()) << row.glyph << " is not compiled in";
  EXPECT_EQ(picture.size(), QSize(row.side, row.side));
  EXPECT_FALSE(button->icon().isNull());
  EXPECT_EQ(button->iconSize(), QSize(row.side, row.side));
}

std::string glyphName(const ::testing::TestParamInfo<GlyphRow>& info) {
  return std::string(windowName(info.param.window)) + "_" + info.param.button;
}
// Test lists show the case's name.
void PrintTo(const GlyphRow& param, std::ostream* out) { *out << glyphName({param, 0}); }

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonGlyph, ::testing::ValuesIn(kGlyphs), glyphName);

// Collapse: black triangle above a red one, both pointing down; expand is the same picture upside
// down (red above black, pointing up).
TEST(Glyphs, ExpandIsCollapseUpsideDown) {
  const QImage collapse = QImage(QStringLiteral(":/glyphs/collapse.xpm")).convertToFormat(QImage::Format_ARGB32);
  const QImage expand = QImage(QStringLiteral(":/glyphs/expand.xpm")).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(collapse.isNull());
  EXPECT_EQ(expand, collapse.mirrored(false, true));

  auto count = [&](int top, int bottom, QRgb colour) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < collapse.width(); ++x) n += collapse.pixel(x, y) == colour;
    return n;
  };
  auto width = [&](int y) {
    int n = 0;
    for (int x = 0; x < collapse.width(); ++x) n += qAlpha(collapse.pixel(x, y)) != 0;
    return n;
  };
  const QRgb black = qRgb(0, 0, 0);
  const QRgb red = qRgb(255, 0, 0);
  EXPECT_GT(count(0, 5, black), 0);
  EXPECT_EQ(count(0, 5, red), 0);
  EXPECT_GT(count(5, 10, red), 0);
  EXPECT_EQ(count(5, 10, black), 0);
  for (int half : {0, 5}) {
    EXPECT_GT(width(half), width(half + 4)) << "points down";
  }
}

TEST(Glyphs, ProgramIconImagesHaveTheirSizes) {
  for (int side : {16, 20, 32, 40}) {
    const QImage image(QStringLiteral(":/icons/varno%1.xpm").arg(side));
    ASSERT_FALSE(image.isNull()) << side;
    EXPECT_EQ(image.size(), QSize(side, side));
  }
}

// ---- what is drawn ----

struct InkRow {
  Window window;
  const char* name;
  QRgb colour;
  bool drawn;  // false: a plate in the window's text colour must show none of it
};

// Text drawn in the table's colours (blue titles, red readings and bars, black plates), and two
// plates in the window's own text colour for contrast.
const InkRow kInk[] = {
    {Window::Main, "Panel4", qRgb(0, 0, 255), true},      {Window::Main, "Panel6", qRgb(0, 0, 255), true},
    {Window::Main, "Chassis_Fan", qRgb(255, 0, 0), true}, {Window::Main, "MB_Temp", qRgb(255, 0, 0), true},
    {Window::Mini, "CPU_Temp1", qRgb(255, 0, 0), true},   {Window::Dialog, "Panel5", qRgb(0, 0, 255), true},
    {Window::Dialog, "Panel9", qRgb(0, 0, 0), true},      {Window::Dialog, "MaxCPUT", qRgb(255, 0, 0), true},
    {Window::Main, "Panel5", qRgb(0, 0, 255), false},     {Window::Dialog, "Panel3", qRgb(255, 0, 0), false},
};

// Largest difference of the two colours in any channel.
int colourDistance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

class DrawnColours : public ::testing::TestWithParam<InkRow> {};

// Counts the pixels in (or very near) the text's colour; smoothed glyph edges are mixtures with
// the background and mostly do not count.
TEST_P(DrawnColours, TextShowsInTheTableColour) {
  const InkRow& row = GetParam();
  const auto form = makeWindow(row.window);
  auto* c = form->findChild<QWidget*>(QString::fromLatin1(row.name));
  ASSERT_NE(c, nullptr);
  const QImage image = c->grab().toImage();
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      inked += colourDistance(p, row.colour) < 100;
    }
  }
  RecordProperty("inked", inked);
  if (row.drawn) {
    EXPECT_GE(inked, 12) << "hardly any pixel in the expected colour";
  } else {
    EXPECT_EQ(inked, 0);
  }
}

std::string inkName(const ::testing::TestParamInfo<InkRow>& info) {
  return std::string(windowName(info.param.window)) + "_" + info.param.name;
}
// Test lists show the case's name.
void PrintTo(const InkRow& param, std::ostream* out) { *out << inkName({param, 0}); }

INSTANTIATE_TEST_SUITE_P(Components, DrawnColours, ::testing::ValuesIn(kInk), inkName);

// Each window draws its Bevel1 over the whole client area as a raised box (white upper-left,
// grey lower-right edge). With VARNO_SCREENSHOT_DIR set, the pictures are also saved there, to
// be compared with the layout tables by eye.
TEST(Screenshots, WindowsDrawTheirRaisedFrame) {
  const QString dir = qEnvironmentVariable("VARNO_SCREENSHOT_DIR");
  for (Window w : {Window::Main, Window::Mini, Window::Dialog}) {
    const auto form = makeWindow(w);
    const QImage picture = form->grab().toImage();
    ASSERT_EQ(picture.size(), form->size());
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0xFF, 0xFF, 0xFF)) << windowName(w);
    EXPECT_EQ(picture.pixel(picture.width() - 1, picture.height() - 1), qRgb(0x80, 0x80, 0x80)) << windowName(w);
    if (!dir.isEmpty()) {
      EXPECT_TRUE(picture.save(QDir(dir).filePath(QString::fromLatin1(windowName(w)) + QStringLiteral(".png"))));
    }
  }
}

// ---- a large desktop font ----

// Under a 16-point desktop font each window is the same layout, 16/9 times as large: every
// component scaled with its parent, none overlapping another it stood apart from, none sticking
// out of its parent, and every caption that fits at 9 points fitting at 16.
class LargeFont : public ::testing::TestWithParam<Window> {
 protected:
  void SetUp() override {
    QFont large = desktop_;
    large.setPointSize(16);
    QApplication::setFont(large);
  }
  void TearDown() override { QApplication::setFont(desktop_); }

 private:
  QFont desktop_ = QApplication::font();
};

QRect tableRect(const Row& row) { return {row.left, row.bottom, row.width, row.height}; }

TEST_P(LargeFont, WindowIsScaledAsAWhole) {
  constexpr double kFactor = 16.0 / 9;
  const auto form = makeWindow(GetParam());
  const auto& rows = rowsOf(GetParam());
  const QSize laidOut(rows.front().width, rows.front().height);  // Bevel1 fills the window
  EXPECT_NEAR(form->width(), laidOut.width() * kFactor, 0.5);
  EXPECT_NEAR(form->height(), laidOut.height() * kFactor, 0.5);

  for (const Row& row : rows) {
    if (row.width == kNoPosition) continue;
    SCOPED_TRACE(row.name);
    const auto* c = form->findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(c, nullptr);
    // Within a pixel of the exact product (edges are rounded, not sizes).
    EXPECT_NEAR(platform::componentLeft(c), row.left * kFactor, 1.0);
    EXPECT_NEAR(platform::componentBottom(c), row.bottom * kFactor, 1.0);
    EXPECT_NEAR(c->width(), row.width * kFactor, 1.0);
    EXPECT_NEAR(c->height(), row.height * kFactor, 1.0);
    EXPECT_TRUE(c->parentWidget()->rect().contains(c->geometry())) << "sticks out of its parent";
    EXPECT_DOUBLE_EQ(c->font().pointSizeF(), (isBar(c) ? 8 : 9) * kFactor);

    for (const Row& other : rows) {
      if (&other == &row || other.width == kNoPosition || std::string(other.parent) != row.parent) continue;
      if (tableRect(row).intersects(tableRect(other))) continue;
      const auto* o = form->findChild<QWidget*>(QString::fromLatin1(other.name));
      ASSERT_NE(o, nullptr);
      EXPECT_FALSE(c->geometry().intersects(o->geometry())) << "overlaps " << other.name;
    }

    const QString caption = captionOf(c).toString();
    if (caption.isEmpty() || isBar(c)) continue;
    QFont nine = c->font();
    nine.setPointSizeF(isBar(c) ? 8 : 9);
    const bool fitsAtNine = QFontMetrics(nine).horizontalAdvance(caption) <= row.width;
    const bool fitsNow = c->fontMetrics().horizontalAdvance(caption) <= c->width();
    EXPECT_TRUE(fitsNow || !fitsAtNine) << caption.toStdString() << " is cut at 16 points";
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, LargeFont, ::testing::Values(Window::Main, Window::Mini, Window::Dialog),
                         windowCaseName);

}  // namespace
