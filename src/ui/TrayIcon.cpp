// SPDX-License-Identifier: GPL-3.0-or-later
// The panel icon with the temperature's digits, its tool tip and its menu.
#include "TrayIcon.h"

#include <QCoreApplication>
#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <cmath>

#include "AlarmSettings.h"
#include "HistoryWindow.h"
#include "IniFile.h"
#include "MonitorState.h"
#include "ReadingsPass.h"
#include "SensorInputs.h"
#include "SettingsRecord.h"
#include "TApplication.h"
#include "Unit1.h"
#include "Unit3.h"

namespace {

constexpr int kPictureSize = 32;  // pixels; the tray scales it to its own size
// Show compares these colours with the last ones drawn to decide whether the picture has to be
// redrawn.
const QColor kNormal(0x00, 0x00, 0x00);
const QColor kAlarm(0xFF, 0x00, 0x00);

// What the main window shows for a reading now.
QString ShownText(const TForm1& main, const ReadingInfo& info) {
  const QString name = QString::fromLatin1(info.component);
  // The reading's component is found by object name among the main window's children: a progress
  // bar's caption first, then a label's text. Otherwise the empty string comes back, which
  // TrayDigits turns into "-".
  if (const auto* bar = main.findChild<TProgressBar*>(name)) return bar->Caption();
  if (const auto* label = main.findChild<TLabel*>(name)) return label->text();
  return {};
}

// At or beyond its alarm limit: the temperatures against theirs, the fans below their minimum.
bool Alarming(ReadingId id, const ReadingValue& value) {
  // A value that is not ok, or has no whole number, never alarms.
  if (!value.ok()) return false;
  const auto whole = value.Whole();
  if (!whole) return false;
  switch (id) {
    case ReadingId::CpuTemp:
      // The temperatures alarm at their limit and above. With a limit of 70, a reading of 70 is
      // already red.
      return *whole >= Settings.MaxCPUT.load();
    case ReadingId::MbTemp:
      return *whole >= Settings.MaxMBT.load();
    case ReadingId::FanChassis:
    case ReadingId::FanCpu:
    case ReadingId::FanPower: {
      // The chassis fan maps to FanMin[0], the CPU fan to [1] and the power fan to [2].
      const int index = id == ReadingId::FanChassis ? 0 : id == ReadingId::FanCpu ? 1 : 2;
      const int minimum = AlarmSettings.FanMin[static_cast<std::size_t>(index)].load();
      // A minimum of 0 or less turns the fan alarm off. Otherwise only strictly below counts: with
      // a minimum of 1000, a reading of 999 is red and 1000 is not.
      return minimum > 0 && *whole < minimum;
    }
    default:
      return false;
  }
}

}  // namespace

TraySettings LoadTraySettings(const TAsciiIniFile& ini) {
  TraySettings settings;
  settings.icon = ini.ReadBool(kSection, "TrayIcon", true);
  settings.closeToTray = ini.ReadBool(kSection, "CloseToTray", false);
  const std::string key = ini.ReadString(kSection, "TrayReading", "cpu_temp");
  // A key with a "/" is kept as a sensor input. Any other key is matched against the table's keys,
  // and if none matches, reading keeps its default.
  if (key.find('/') != std::string::npos) settings.input = key;
  for (const ReadingInfo& info : kReadingTable)
    if (key == info.key) settings.reading = info.id;
  return settings;
}

TrayInputShown ShowTrayInput(const SensorInputs& inputs, const std::string& key, bool celsius) {
  TrayInputShown shown;
  // Without a layout, the default "-" comes back, with no alarm and an empty line.
  if (!inputs.layout) return shown;
  const SensorInputLayout& layout = *inputs.layout;
  // The loop is bounded by both vectors, so values shorter than the layout are never read past
  // their end. Inputs whose device index is out of range are skipped.
  for (std::size_t i = 0; i < layout.inputs.size() && i < inputs.values.size(); ++i) {
    const SensorInputInfo& info = layout.inputs[i];
    if (info.device >= layout.devices.size()) continue;
    const SensorDevice& device = layout.devices[info.device];
    // The first input whose key matches decides the result.
    if (InputKey(device, info) != key) continue;
    const SensorInputValue& value = inputs.values[i];
    std::optional<double> inUnit = value.value;
    // Only Celsius values are converted. For example, 40 °C gives 40 * 9 / 5 + 32 = 104.
    if (info.unit == InputUnit::Celsius && inUnit && !celsius) inUnit = *inUnit * 9.0 / 5.0 + 32.0;
    std::string text = InputValueText(inUnit, info.unit);
    const bool readable = text != "n/a";
    // Only the last byte of the text is replaced, the 'C' of the UTF-8 "°C".
    if (readable && info.unit == InputUnit::Celsius && !celsius) text.back() = 'F';  // "°C" -> "°F"
    // A small square has room for whole degrees and whole rpm; other units keep their decimals.
    if (readable && (info.unit == InputUnit::Celsius || info.unit == InputUnit::Rpm))
      shown.digits = QString::number(static_cast<long long>(std::llround(*inUnit)));
    else
      shown.digits = TrayDigits(QString::fromStdString(text));
    // The input is red when its value is critical or its chip flags an alarm.
    shown.alarm = value.Critical() || value.alarm;
    shown.line = QString::fromStdString(info.Caption() + " (" + device.DisplayName() + "): " + text);
    return shown;
  }
  return shown;
}

QString TrayDigits(const QString& shown) {
  QString digits;
  // Digits, minus signs, points and commas are kept in order. For example, "-5°C" gives "-5".
  for (const QChar c : shown)
    if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(',')) digits += c;
  bool anyDigit = false;
  for (const QChar c : digits) anyDigit = anyDigit || c.isDigit();
  // A text left without any digit shows "-". For example, "n/a" gives "" and "--" gives "--"; both
  // become "-".
  return anyDigit ? digits : QStringLiteral("-");
}

QPixmap TrayPicture(const QString& text, const QColor& colour, int size) {
  QPixmap picture(size, size);
  // The transparent fill leaves only the digits visible on the panel.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font(QStringLiteral("DejaVu Sans Condensed"));
  font.setBold(true);
  // As large as fits: the height of the square, narrower for longer texts.
  for (int pixels = size; pixels >= 6; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= size && metrics.ascent() <= size) break;
  }
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
  return picture;
}

std::unique_ptr<TTrayIcon> TTrayIcon::Create(TForm1& main, const TraySettings& settings) {
  // The constructor is private, so an icon only exists when the settings want one and a tray is
  // available.
  if (!settings.icon || !QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
  return std::unique_ptr<TTrayIcon>(new TTrayIcon(main, settings));
}

TTrayIcon::TTrayIcon(TForm1& main, const TraySettings& settings) : main_(main), settings_(settings) {
  // The menu has no parent and is owned here. The destructor removes the icon first; the menu goes
  // afterwards with the members.
  menu_ = std::make_unique<QMenu>();
  // This action's text is set again by UpdateMenu before each opening, so the starting text only
  // matters until then.
  showHide_ = menu_->addAction(QCoreApplication::translate("TTrayIcon", "&Hide the monitor"), this, [this] {
    TApplication::Guard(&main_, "TrayShowHide", [this] { ToggleMonitor(); });
  });
  menu_->addAction(QCoreApplication::translate("TTrayIcon", "&Mini window"), &main_, &TForm1::BitBtn3OnClick);
  menu_->addAction(QCoreApplication::translate("TTrayIcon", "H&istory\u2026"), this,
                   [this] { TApplication::Guard(&main_, "TrayHistory", [] { OpenHistoryWindow(); }); });
  menu_->addAction(QCoreApplication::translate("TTrayIcon", "&Settings\u2026"), &main_, &TForm1::BitBtn2OnClick);
  menu_->addSeparator();
  menu_->addAction(QCoreApplication::translate("TTrayIcon", "E&xit"), &main_, &TForm1::BitBtn1OnClick);
  connect(menu_.get(), &QMenu::aboutToShow, this, [this] { UpdateMenu(); });

  icon_ = new QSystemTrayIcon(this);
  icon_->setContextMenu(menu_.get());
  // The icon starts as a black "-" until the first pass arrives.
  digits_ = QStringLiteral("-");
  colour_ = kNormal;
  icon_->setIcon(QIcon(TrayPicture(digits_, colour_, kPictureSize)));
  icon_->setToolTip(QStringLiteral("VARNO"));
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a plain click toggles the monitor; the other activation reasons are ignored here.
    if (reason == QSystemTrayIcon::Trigger)
      TApplication::Guard(&main_, "TrayOnClick", [this] { ToggleMonitor(); });
  });
  icon_->show();
}

TTrayIcon::~TTrayIcon() {
  // The icon goes first: the desktop's side of it still refers to the menu.
  delete icon_;
  icon_ = nullptr;
}

void TTrayIcon::UpdateMenu() {
  // VisibleMonitor gives the mini window while it is the visible monitor, and otherwise the main
  // window.
  const TForm* monitor = VisibleMonitor();
  showHide_->setText(monitor != nullptr && monitor->isVisible() ? QCoreApplication::translate("TTrayIcon", "&Hide the monitor")
                                                                : QCoreApplication::translate("TTrayIcon", "S&how the monitor"));
}

void TTrayIcon::ToggleMonitor() {
  TForm* monitor = VisibleMonitor();
  if (monitor == nullptr) return;
  if (monitor->isVisible()) {
    monitor->Hide();
  } else {
    monitor->Show();
    monitor->raise();
    monitor->activateWindow();
  }
  // The menu's text is refreshed at once, so it reads right at its next opening.
  UpdateMenu();
}

QString TTrayIcon::ToolTip() const {
  QString tip = QStringLiteral("VARNO");
  for (const ReadingInfo& info : kReadingTable) {
    QString caption = QString::fromUtf8(info.caption);
    // "chassis fan" -> "Chassis fan"; "vCore" stays as it is written.
    if (caption.size() > 1 && caption[1].isLower()) caption[0] = caption[0].toUpper();
    // Each row of kReadingTable adds one line, with the text the main window shows for it.
    tip += QLatin1Char('\n') + caption + QStringLiteral(": ") + ShownText(main_, info);
  }
  return tip;
}

void TTrayIcon::Show(const ReadingsPass& pass) {
  QString digits;
  QColor colour = kNormal;
  QString inputLine;
  // A chosen sensor input takes the place of the table reading, with its own alarm and tool-tip
  // line.
  if (!settings_.input.empty()) {
    // MesUnits is passed as the celsius flag for ShowTrayInput.
    const TrayInputShown input = ShowTrayInput(pass.inputs, settings_.input, ::Settings.MesUnits.load());
    digits = input.digits;
    colour = input.alarm ? kAlarm : kNormal;
    inputLine = input.line;
  } else {
    const ReadingInfo* shown = nullptr;
    for (const ReadingInfo& info : kReadingTable)
      if (info.id == settings_.reading) shown = &info;
    // A reading with no table entry leaves the picture and the tool tip as they were.
    if (shown == nullptr) return;
    // Without the chip, the icon shows a black "-".
    digits = pass.readings.chipPresent ? TrayDigits(ShownText(main_, *shown)) : QStringLiteral("-");
    colour = pass.readings.chipPresent && Alarming(shown->id, pass.readings[shown->id]) ? kAlarm : kNormal;
  }
  // The picture goes to the desktop only when it changes.
  if (digits != digits_ || colour != colour_) {
    digits_ = digits;
    colour_ = colour;
    icon_->setIcon(QIcon(TrayPicture(digits_, colour_, kPictureSize)));
  }
  QString tip = ToolTip();
  if (!inputLine.isEmpty()) tip += QLatin1Char('\n') + inputLine;
  // The tool tip is rebuilt on every pass but handed to the desktop only when its text has
  // changed.
  if (icon_->toolTip() != tip) icon_->setToolTip(tip);
}
