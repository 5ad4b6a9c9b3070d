// SPDX-License-Identifier: GPL-3.0-or-later
// The Sensors window: its tree of devices and inputs, the marks, filtering by typing, updates in place, and Show as.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QTreeView>
#include <memory>

#include "IniFile.h"
#include "SensorsWindow.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"

namespace {

// A small machine: a board chip with a flagged voltage, a graphics card, a drive at its crit.
SensorInputs Machine(double gpuEdge = 46.0) {
  auto layout = std::make_shared<SensorInputLayout>();
  layout->generation = 1;
  layout->devices = {
      {"nct6798-isa-0290", "nct6798", "/sys/devices/platform/nct6775.656", "", "Mainboard (nct6798)"},
      {"amdgpu-pci-0b00", "amdgpu", "/sys/devices/pci0000:00/0000:0b:00.0", "Navi 21", "Graphics card"},
      {"nvme-pci-0100", "nvme", "/sys/devices/pci0000:00/0000:01:00.0/nvme/nvme0", "WD_BLACK SN850X 2000GB", "Drive"},
  };
  layout->inputs = {
      {0, "in4", "", InputUnit::Volts, true, true, false, true},
      {0, "fan1", "", InputUnit::Rpm, true, false, false, false},
      {0, "temp1", "SYSTIN", InputUnit::Celsius, false, true, true, true},
      {1, "temp1", "edge", InputUnit::Celsius, false, false, true, false},
      {1, "power1", "PPT", InputUnit::Watts, false, false, false, false},
      {2, "temp1", "Composite", InputUnit::Celsius, true, true, true, true},
  };
  SensorInputs inputs;
  inputs.layout = layout;
  // Each value row holds the value, min, max, three limits and the chip's alarm flag, which become
  // the Value to Alarm columns. For example, in4's row gives "0.914 V", "1.117 V", an empty sixth
  // column and ALARM. The gpuEdge parameter changes only the graphics card's edge reading, so a
  // second pass differs in one cell.
  inputs.values = {
      {1.016, 1.0, 1.02, 0.914, 1.117, std::nullopt, true},
      {1180, 1100, 1200, 0, std::nullopt, std::nullopt, false},
      {25.5, 25.0, 26.0, std::nullopt, 80, 100, false},
      {gpuEdge, 40, 60, std::nullopt, std::nullopt, 110, false},
      {33.25, 10, 120.5, std::nullopt, std::nullopt, std::nullopt, false},
      {84.85, 30, 84.85, -273.15, 81.85, 84.85, false},
  };
  return inputs;
}

// Each test gets its own temporary directory and settings file. The form is shown before the first
// ShowInputs, because a hidden form ignores new inputs, as the second test checks.
class SensorsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SetSettingsFile(dir_.filePath(QStringLiteral("VARNO.INI")).toStdString());
    form_ = std::make_unique<TSensorsForm>();
    form_->Show();
    form_->ShowInputs(Machine());
  }
  // The settings path is cleared here, before dir_ and its file are removed along with the
  // fixture.
  void TearDown() override { SetSettingsFile(""); }

  QSortFilterProxyModel& Proxy() { return form_->Proxy(); }
  // A negative input addresses the device row itself; otherwise the row is the input under that
  // device. Both go through the proxy, so row numbers count only rows the filter still shows.
  QString Cell(int device, int input, int column) {
    const QModelIndex parent = Proxy().index(device, 0);
    const QModelIndex index = input < 0 ? Proxy().index(device, column) : Proxy().index(input, column, parent);
    return index.data().toString();
  }

  QTemporaryDir dir_;
  std::unique_ptr<TSensorsForm> form_;
};

TEST_F(SensorsWindowTest, DevicesShowNameAndKindInputsTheirValuesLimitsAndMarks) {
  ASSERT_EQ(Proxy().rowCount(), 3);
  struct Row {
    int device, input;
    std::array<const char*, 8> cells;
    bool icon;
  };
  // A device without a model shows its kind in column 0 and nothing in column 1. An input with no
  // label shows its name. A device row reads ALARM when one of its inputs is flagged or at its
  // crit. Composite's 84.85 expects "84.8 °C", which matches the double nearest 84.85 lying just
  // below it. Its value equals its crit, so it reads CRIT although its chip flag is false.
  const Row rows[] = {
      {0, -1, {"Mainboard (nct6798)", "", "", "", "", "", "", "ALARM"}, true},
      {0, 0, {"in4", "1.016 V", "1.000 V", "1.020 V", "0.914 V", "1.117 V", "", "ALARM"}, true},
      {0, 1, {"fan1", "1180 rpm", "1100 rpm", "1200 rpm", "0 rpm", "", "", ""}, false},
      {0, 2, {"SYSTIN", "25.5 °C", "25.0 °C", "26.0 °C", "", "80.0 °C", "100.0 °C", ""}, false},
      {1, -1, {"Navi 21", "Graphics card", "", "", "", "", "", ""}, false},
      {1, 1, {"PPT", "33.25 W", "10.00 W", "120.50 W", "", "", "", ""}, false},
      {2, -1, {"WD_BLACK SN850X 2000GB", "Drive", "", "", "", "", "", "ALARM"}, true},
      {2, 0, {"Composite", "84.8 °C", "30.0 °C", "84.8 °C", "-273.1 °C", "81.8 °C", "84.8 °C", "CRIT"}, true},
  };
  for (const Row& row : rows) {
    for (int column = 0; column < SensorsModel::ColumnCount; ++column)
      EXPECT_EQ(Cell(row.device, row.input, column), QString::fromUtf8(row.cells[static_cast<std::size_t>(column)]))
          << row.device << "/" << row.input << " column " << column;
    // Only rows that read ALARM or CRIT carry an icon in the Alarm column.
    const QModelIndex parent = Proxy().index(row.device, 0);
    const QModelIndex alarm = row.input < 0 ? Proxy().index(row.device, SensorsModel::Alarm)
                                            : Proxy().index(row.input, SensorsModel::Alarm, parent);
    EXPECT_EQ(!alarm.data(Qt::DecorationRole).isNull(), row.icon) << row.device << "/" << row.input;
  }
  // libsensors' chip name in the device's tool tip, the input's place in its own.
  EXPECT_TRUE(Proxy().index(1, 0).data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("amdgpu-pci-0b00")));
  // An input's tool tip is the same chip/input key that the menus below write to the settings
  // file.
  EXPECT_EQ(Proxy().index(0, 0, Proxy().index(2, 0)).data(Qt::ToolTipRole).toString(), QStringLiteral("nvme-pci-0100/temp1"));
  // Reachable by the screen reader.
  EXPECT_EQ(form_->Tree->accessibleName(), QStringLiteral("Sensors"));
  EXPECT_FALSE(form_->Filter->accessibleName().isEmpty());
}

// The model is built from a layout whose first field per input is that input's device index and
// whose values line up with its inputs index for index; generation is set to 1.
TEST_F(SensorsWindowTest, ANewPassChangesOnlyTheValuesAndKeepsTheView) {
  // Selects the card's first input (edge) and collapses the board, so the test can check that both
  // survive the next pass.
  form_->Tree->setCurrentIndex(Proxy().index(0, 0, Proxy().index(1, 0)));
  form_->Tree->collapse(Proxy().index(0, 0));
  // Machine builds a new layout object on every call, so a reset here would mean the same devices
  // were not recognised as unchanged.
  QSignalSpy resets(&form_->Model(), &QAbstractItemModel::modelReset);
  QSignalSpy changes(&form_->Model(), &QAbstractItemModel::dataChanged);
  // The same devices from a new scan (another layout object), one value changed.
  form_->ShowInputs(Machine(47.5));
  EXPECT_EQ(resets.count(), 0);
  ASSERT_GE(changes.count(), 1);
  // Row 0 under the card is edge, the one input whose value changed (46 to 47.5).
  EXPECT_EQ(Cell(1, 0, SensorsModel::Value), QStringLiteral("47.5 °C"));
  EXPECT_EQ(form_->Tree->currentIndex(), Proxy().index(0, 0, Proxy().index(1, 0)));
  EXPECT_FALSE(form_->Tree->isExpanded(Proxy().index(0, 0)));
  // While hidden nothing is taken.
  form_->hide();
  // This read goes to the source model, because the proxy alone could hide a stale value. It must
  // still hold the previous pass's 47.5.
  form_->ShowInputs(Machine(90.0));
  EXPECT_EQ(form_->Model().index(0, SensorsModel::Value, form_->Model().index(1, 0)).data().toString(),
            QStringLiteral("47.5 °C"));
}

TEST_F(SensorsWindowTest, TypingFiltersByDeviceNameKindOrInputLabel) {
  struct Case {
    const char* typed;
    std::vector<std::pair<QString, int>> shown;  // device and its inputs shown
  };
  // Matching is case-insensitive ("EDGE", "drive"). A match on a device's name, kind or chip name
  // keeps all its inputs, as "nct6798-isa" keeps 3. A match on an input keeps only that input
  // under its device. "temp1" matches the board's input by name even though it is labelled SYSTIN.
  const Case cases[] = {
      {"drive", {{"WD_BLACK SN850X 2000GB", 1}}},
      {"EDGE", {{"Navi 21", 1}}},
      {"temp1", {{"Mainboard (nct6798)", 1}, {"Navi 21", 1}, {"WD_BLACK SN850X 2000GB", 1}}},
      {"nct6798-isa", {{"Mainboard (nct6798)", 3}}},
      {"", {{"Mainboard (nct6798)", 3}, {"Navi 21", 2}, {"WD_BLACK SN850X 2000GB", 1}}},
  };
  for (const Case& c : cases) {
    // keyClicks appends to what is there, so the field is emptied before each case.
    form_->Filter->clear();
    QTest::keyClicks(form_->Filter, QString::fromLatin1(c.typed));
    std::vector<std::pair<QString, int>> shown;
    for (int d = 0; d < Proxy().rowCount(); ++d)
      shown.emplace_back(Proxy().index(d, 0).data().toString(), Proxy().rowCount(Proxy().index(d, 0)));
    EXPECT_EQ(shown, c.shown) << c.typed;
  }
}

TEST_F(SensorsWindowTest, ShowAsWritesTheRowsSensorKeyAndBackToAutomaticRemovesIt) {
  const QString file = dir_.filePath(QStringLiteral("VARNO.INI"));
  // The file is read anew on each call, so the value seen is what the last action wrote to disk.
  // "(none)" stands for a missing key.
  const auto key = [&](const char* name) {
    TAsciiIniFile ini(file.toStdString());
    return ini.ReadString(kSection, name, "(none)");
  };
  const QModelIndex composite = Proxy().index(0, 0, Proxy().index(2, 0));
  std::unique_ptr<QMenu> menu(form_->MenuFor(composite));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(form_->MenuFor(Proxy().index(2, 0)), nullptr);  // a device has none
  auto* cpu = menu->findChild<QAction*>(QStringLiteral("ShowAs_cpu_temp"));
  auto* v12 = menu->findChild<QAction*>(QStringLiteral("ShowAs_v12"));
  ASSERT_NE(cpu, nullptr);
  ASSERT_NE(v12, nullptr);
  EXPECT_EQ(cpu->text(), QStringLiteral("Show as CPU temperature"));
  EXPECT_EQ(v12->text(), QStringLiteral("Show as +12 V"));
  // Only the chosen reading's key is written; the other readings' keys stay absent.
  cpu->trigger();
  EXPECT_EQ(key("Sensor.CPUTemp"), "nvme-pci-0100/temp1");
  EXPECT_EQ(key("Sensor.MBTemp"), "(none)");
  auto* automatic = menu->findChild<QAction*>(QStringLiteral("Automatic_cpu_temp"));
  ASSERT_NE(automatic, nullptr);
  automatic->trigger();
  EXPECT_EQ(key("Sensor.CPUTemp"), "(none)");
  // Back to automatic removes the key line itself rather than writing an empty value.
  EXPECT_EQ(TAsciiIniFile(file.toStdString()).Render().find("Sensor."), std::string::npos);
  // The panel icon's choice: offered only where there is an icon; written as the input's key.
  auto* tray = menu->findChild<QAction*>(QStringLiteral("ShowInPanelIcon"));
  ASSERT_NE(tray, nullptr);
  // The window was created with no panel icon, so the panel icon action is present but disabled.
  EXPECT_FALSE(tray->isEnabled()) << "no panel icon here";
  WriteTrayInput("nvme-pci-0100/temp1");
  EXPECT_EQ(key("TrayReading"), "nvme-pci-0100/temp1");
}

TEST_F(SensorsWindowTest, InHistoryGraphAddsAndRemovesTheInputInTheHistoryInputsKey) {
  const QString file = dir_.filePath(QStringLiteral("VARNO.INI"));
  const auto key = [&] { return TAsciiIniFile(file.toStdString()).ReadString(kSection, "HistoryInputs", "(none)"); };
  const QModelIndex composite = Proxy().index(0, 0, Proxy().index(2, 0));
  const QModelIndex edge = Proxy().index(0, 0, Proxy().index(1, 0));
  // Each step opens the input's menu anew, as a user does: its check mark shows the key.
  const struct {
    QModelIndex input;
    bool checkedBefore;
    const char* after;
  } steps[] = {
      {composite, false, "nvme-pci-0100/temp1"},
      {edge, false, "nvme-pci-0100/temp1,amdgpu-pci-0b00/temp1"},
      {composite, true, "amdgpu-pci-0b00/temp1"},
      {edge, true, "(none)"},
  };
  // Keys are joined with commas in the order they were added. Removing one keeps the rest in
  // order, and removing the last drops the key from the file.
  for (const auto& step : steps) {
    std::unique_ptr<QMenu> menu(form_->MenuFor(step.input));
    ASSERT_NE(menu, nullptr);
    auto* graphed = menu->findChild<QAction*>(QStringLiteral("InHistoryGraph"));
    ASSERT_NE(graphed, nullptr);
    EXPECT_EQ(graphed->text(), QStringLiteral("In &history graph"));
    ASSERT_TRUE(graphed->isCheckable());
    EXPECT_EQ(graphed->isChecked(), step.checkedBefore) << step.after;
    graphed->trigger();
    EXPECT_EQ(key(), step.after);
  }
  EXPECT_EQ(TAsciiIniFile(file.toStdString()).Render().find("HistoryInputs"), std::string::npos);
}

TEST_F(SensorsWindowTest, KeyboardReachesTheTreeAndAnInputsMenu) {
  QApplication::setActiveWindow(form_.get());
  form_->Filter->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form_->Tree);
  // With the filter empty, row 1 under the card is PPT; row 0 is edge.
  form_->Tree->setCurrentIndex(Proxy().index(1, 0, Proxy().index(1, 0)));  // the card's PPT
  QStringList seen;
  // The timer is queued before the key press and fires only once an event loop runs. So seen fills
  // only if Shift+F10 runs the menu's own loop, and closing the menu lets keyClick return.
  QTimer::singleShot(0, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* action : menu->actions()) seen << action->text();
      menu->close();
    }
  });
  QTest::keyClick(form_->Tree, Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_FALSE(seen.isEmpty()) << "Shift+F10 opens the input's menu";
  EXPECT_EQ(seen.first(), QStringLiteral("Show as CPU temperature"));
  EXPECT_TRUE(seen.contains(QStringLiteral("&Back to automatic")));
}

}  // namespace
