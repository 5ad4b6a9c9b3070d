// SPDX-License-Identifier: GPL-3.0-or-later
// TSensorsForm: the "Sensors" window, every device and input the kernel reports as a tree.
#include "SensorsWindow.h"

#include <QCoreApplication>

#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <algorithm>

#include "HistoryGraphs.h"
#include "HistoryWindow.h"
#include "IniFile.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"
#include "TApplication.h"
#include "TLMThread.h"
#include "TrayIcon.h"
#include "Unit1.h"

namespace {

// The Sensors window lives in this function-local QPointer. The pointer turns null when the window
// is deleted, so OpenSensorsWindow builds a new one and ShowInputsInSensorsWindow skips it.
QPointer<TSensorsForm>& TheSensorsForm() {
  static QPointer<TSensorsForm> form;
  return form;
}

// The row's caption: "CPU temperature", "+12 V".
QString RowCaption(const ReadingInfo& info) { return QString::fromUtf8(info.caption); }

}  // namespace

TSensorsForm::TSensorsForm(QWidget* parent) : TForm(parent) {
  setupUi(this);
  finishLoading();
  setSetupAtEveryShow(true);
  proxy_.setSourceModel(&model_);
  proxy_.setSortRole(SensorsModel::kSortRole);
  proxy_.setFilterRole(SensorsModel::kFilterRole);
  proxy_.setFilterCaseSensitivity(Qt::CaseInsensitive);
  // With recursive filtering, a device row stays visible when any one of its inputs matches the
  // text.
  proxy_.setRecursiveFilteringEnabled(true);
  // A device that matches keeps all its inputs.
  proxy_.setAutoAcceptChildRows(true);
  Tree->setModel(&proxy_);
  Tree->sortByColumn(-1, Qt::AscendingOrder);  // the kernel's order until a header is clicked
  Tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Long model names would push the numbers out of sight: the first column is the user's to widen.
  Tree->header()->setSectionResizeMode(SensorsModel::Label, QHeaderView::Interactive);
  // 300 pixels is only the starting width. The section is Interactive, so a width the user drags
  // to is kept.
  Tree->header()->resizeSection(SensorsModel::Label, 300);
  Tree->header()->setStretchLastSection(true);
  // Every "Show as" and "Back to automatic" action calls through this member when it is clicked. A
  // writer set later with setChoiceWriter is therefore used by menus that were already built.
  writeChoice_ = WriteSensorChoice;
  connect(Filter, &QLineEdit::textChanged, this, [this](const QString& text) {
    TApplication::Guard(this, "FilterOnChange", [this, &text] {
      proxy_.setFilterFixedString(text);
      // Rows that the proxy lets back in come back collapsed in the view, so each change of the
      // filter opens every device again.
      Tree->expandAll();
    });
  });
  // A model reset drops the view's expanded state, so every device is opened again after each
  // reset.
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] { Tree->expandAll(); });
  connect(Tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    TApplication::Guard(this, "SensorsOnContextMenu", [this, at] {
      // MenuFor hands over a parentless menu, and the unique_ptr deletes it once exec returns. A
      // device's row or empty space gives null, and then no menu opens.
      std::unique_ptr<QMenu> menu(MenuFor(Tree->indexAt(at)));
      if (menu) menu->exec(Tree->viewport()->mapToGlobal(at));
    });
  });
  // The menu key and Shift+F10 open the current row's menu.
  auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), Tree);
  menuKey->setContext(Qt::WidgetShortcut);
  connect(menuKey, &QShortcut::activated, this, [this] {
    const QRect row = Tree->visualRect(Tree->currentIndex());
    // The keyboard sends the same signal as the mouse, at the centre of the current row, so both
    // go through one handler.
    emit Tree->customContextMenuRequested(row.center());
  });
  // The shortcut keeps its default window context, so Escape closes the window from the filter
  // field as well as from the tree.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &TSensorsForm::CloseButtonOnClick);
  setTabOrder(Filter, Tree);
  setTabOrder(Tree, CloseButton);
}

TSensorsForm::~TSensorsForm() = default;

void TSensorsForm::ShowInputs(const SensorInputs& inputs) {
  if (!isVisible()) return;
  // A hidden window skips the update entirely, so the model keeps the last pass it was shown until
  // the next pass arrives while visible.
  model_.Update(inputs);
}

QMenu* TSensorsForm::MenuFor(const QModelIndex& proxyIndex) {
  // The proxy index is mapped back to the source model first. A row that is not an input gets no
  // menu.
  const SensorInputInfo* input = model_.InputAt(proxy_.mapToSource(proxyIndex));
  if (input == nullptr) return nullptr;
  const SensorDevice* device = model_.DeviceOf(*input);
  if (device == nullptr) return nullptr;
  auto* menu = new QMenu(QString::fromStdString(input->Caption()));
  menu->setObjectName(QStringLiteral("SensorMenu"));
  // Every action below captures this settings key by copy, so a click still works after the model
  // has been updated or reset.
  const std::string value = InputKey(*device, *input);
  for (const ReadingInfo& info : kReadingTable) {
    QAction* action = menu->addAction(QCoreApplication::translate("Sensors", "Show as %1").arg(RowCaption(info)));
    action->setObjectName(QStringLiteral("ShowAs_") + QString::fromLatin1(info.key));
    // The rows follow the kernel's chips; a graphics card read through its driver's library
    // is not one of them.
    action->setEnabled(!device->path.empty() || device->driver != "nvidia");
    connect(action, &QAction::triggered, this, [this, id = info.id, value] {
      TApplication::Guard(this, "ShowAsOnClick", [this, id, value] { writeChoice_(id, value); });
    });
  }
  menu->addSeparator();
  // These actions do not depend on the clicked input: each one passes nullopt, which
  // WriteSensorChoice turns into deleting that row's key.
  QMenu* automatic = menu->addMenu(QCoreApplication::translate("Sensors", "&Back to automatic"));
  automatic->setObjectName(QStringLiteral("BackToAutomaticMenu"));
  for (const ReadingInfo& info : kReadingTable) {
    QAction* action = automatic->addAction(RowCaption(info));
    action->setObjectName(QStringLiteral("Automatic_") + QString::fromLatin1(info.key));
    connect(action, &QAction::triggered, this, [this, id = info.id] {
      TApplication::Guard(this, "BackToAutomaticOnClick", [this, id] { writeChoice_(id, std::nullopt); });
    });
  }
  menu->addSeparator();
  QAction* tray = menu->addAction(QCoreApplication::translate("Sensors", "Show in the &panel icon"));
  tray->setObjectName(QStringLiteral("ShowInPanelIcon"));
  // The action is disabled when there is no main window or no panel icon, because the new choice
  // would have no icon to show it.
  tray->setEnabled(Form1 != nullptr && Form1->Tray() != nullptr);
  connect(tray, &QAction::triggered, this, [this, value] {
    TApplication::Guard(this, "ShowInPanelIconOnClick", [value] { WriteTrayInput(value); });
  });
  QAction* graphed = menu->addAction(QCoreApplication::translate("Sensors", "In &history graph"));
  graphed->setObjectName(QStringLiteral("InHistoryGraph"));
  graphed->setCheckable(true);
  // The check mark is read from the settings file each time the menu is built, so it follows
  // changes made since the last menu.
  const std::vector<std::string> chosen = ReadHistoryInputs();
  graphed->setChecked(std::find(chosen.begin(), chosen.end(), value) != chosen.end());
  connect(graphed, &QAction::toggled, this, [this, value](bool on) {
    TApplication::Guard(this, "InHistoryGraphOnClick", [value, on] { WriteHistoryInput(value, on); });
  });
  return menu;
}

void TSensorsForm::SensorsFormOnSetupShow() {
  // The window is placed beside whichever monitor window is on screen, main or mini. It fits
  // itself on the screen when that monitor is hidden or is this window.
  if (const TForm* monitor = VisibleMonitor(); monitor != nullptr && monitor != this && monitor->isVisible())
    PlaceBeside(*monitor);
  else
    FitOnScreen();
}

void TSensorsForm::CloseButtonOnClick() {
  TApplication::Guard(this, "CloseButtonOnClick", [this] { Close(); });
}

void OpenSensorsWindow() {
  QPointer<TSensorsForm>& form = TheSensorsForm();
  if (form.isNull()) {
    form = new TSensorsForm;
    // With no parent, the window would otherwise outlive the main window. Deleting it when the
    // main window is destroyed nulls the QPointer too.
    if (Form1 != nullptr) QObject::connect(Form1, &QObject::destroyed, [] { delete TheSensorsForm().data(); });
  }
  // A window that is already open is only brought to the front, keeping its place and filter.
  if (form->isVisible()) {
    form->raise();
    form->activateWindow();
    return;
  }
  form->Show();
  form->activateWindow();
  // The focus goes to the filter so that typing narrows the tree at once.
  form->Filter->setFocus();
}

void ShowInputsInSensorsWindow(const SensorInputs& inputs) {
  if (TSensorsForm* form = TheSensorsForm().data()) form->ShowInputs(inputs);
}

void WriteTrayInput(const std::string& value) {
  // The settings file is opened afresh, written, flushed by UpdateFile and closed on every call.
  TAsciiIniFile ini(SettingsFilePath());
  ini.WriteString(kSection, "TrayReading", value);
  ini.UpdateFile();
  ini.Close();
  // ChooseInput only swaps the icon's key in memory. The picture changes at the next pass's Show.
  if (Form1 != nullptr && Form1->Tray() != nullptr) Form1->Tray()->ChooseInput(value);
}

std::vector<std::string> ReadHistoryInputs() {
  TAsciiIniFile ini(SettingsFilePath());
  // A missing key reads as "", which ParseHistoryInputs receives like any other value.
  std::vector<std::string> keys = ParseHistoryInputs(ini.ReadString(kSection, kHistoryInputsKey, ""));
  ini.Close();
  return keys;
}

void WriteHistoryInput(const std::string& key, bool chosen) {
  TAsciiIniFile ini(SettingsFilePath());
  std::vector<std::string> keys = ParseHistoryInputs(ini.ReadString(kSection, kHistoryInputsKey, ""));
  // Adding an input already in the list, or removing one not in it, leaves the list unchanged, but
  // the file is still rewritten.
  const auto found = std::find(keys.begin(), keys.end(), key);
  if (chosen && found == keys.end()) keys.push_back(key);
  if (!chosen && found != keys.end()) keys.erase(found);
  // An empty list removes the key rather than writing an empty value. For example, the list
  // {"a/b"} with "a/b" unchosen becomes empty, so the key is deleted.
  if (keys.empty())
    ini.DeleteKey(kSection, kHistoryInputsKey);
  else
    ini.WriteString(kSection, kHistoryInputsKey, HistoryInputsValue(keys));
  ini.UpdateFile();
  ini.Close();
  // The history window gets the new list only after the file has been written.
  ChosenInputsChangedForHistoryWindow(keys);
}

void WriteSensorChoice(ReadingId id, const std::optional<std::string>& value) {
  const char* key = InfoOf(id).sensorKey;
  TAsciiIniFile ini(SettingsFilePath());
  if (value)
    ini.WriteString(kSection, key, *value);
  else
    ini.DeleteKey(kSection, key);
  ini.UpdateFile();
  ini.Close();
  // The monitor thread gets "" when the row goes back to the automatic rules.
  if (Form1 != nullptr && Form1->THR != nullptr) Form1->THR->ChooseSensor(id, value.value_or(""));
}
