// SPDX-License-Identifier: GPL-3.0-or-later
// ReadingsPresenter: shows a pass of readings in the main and mini window, writing only what changed.
#include "ReadingsPresenter.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <utility>

#include "CycleText.h"
#include "MonitorState.h"
#include "Unit1.h"

namespace {

// The component a table entry names in form, as the kind of component the reading feeds.
void Find(TForm* form, const char* name, ReadingKind kind, QPointer<TLabel>& label, QPointer<TProgressBar>& bar) {
  if (form == nullptr || name == nullptr) return;
  if (kind == ReadingKind::Temperature)
    bar = form->findChild<TProgressBar*>(QLatin1String(name));
  else
    label = form->findChild<TLabel*>(QLatin1String(name));
}

int PinnedToInt(long long value) {
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

ReadingsPresenter::ReadingsPresenter(TForm* mainForm, TForm* miniForm, TStatusBar* status, QString creditLine)
    : mainForm_(mainForm), status_(status), creditLine_(std::move(creditLine)), statusWritten_(creditLine_),
      passStatus_(creditLine_) {
  for (const ReadingInfo& info : kReadingTable) {
    Target& main = main_[IndexOf(info.id)];
    Find(mainForm, info.component, info.kind, main.label, main.bar);
    Target& mini = mini_[IndexOf(info.id)];
    Find(miniForm, info.miniComponent, info.kind, mini.label, mini.bar);
    for (Target* target : {&main, &mini}) {
      if (target->label) target->description = target->label->accessibleDescription();
      if (target->bar) target->description = target->bar->accessibleDescription();
    }
  }
}

void ReadingsPresenter::ShowNotice(const QString& text, int holdMs) {
  notice_ = text;
  noticeUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
  if (!status_) return;
  statusWritten_ = text;
  status_->setSimpleText(text);
  status_->setToolTip(text);  // the line is narrow: the whole text on hovering
  // When no pass changes the line, the notice still gives way when its time is up.
  QTimer::singleShot(holdMs, status_.data(), [status = status_, text, passStatus = passStatus_] {
    if (status && status->SimpleText() == text) {
      status->setSimpleText(passStatus);
      status->setToolTip({});
    }
  });
}

void ReadingsPresenter::Show(const ReadingsPass& pass) {
  // The test and the hide together: serialised with the mini window's return by construction.
  // ActiveMonitorForm designates the main window; once that has gone nothing is hidden.
  if (pass.miniMode && MiniMode.load() && !mainForm_.isNull() && ActiveMonitorForm.load() == mainForm_.data())
    mainForm_->Hide();

  // The credit line given names the source as it was at the start: it changes only when the
  // source's description does (a driver loaded, a chip gone).
  if (!pass.source.empty() && pass.source != source_) {
    if (!source_.empty()) creditLine_ = TForm1::CreditLine(QString::fromStdString(pass.source));
    source_ = pass.source;
  }
  if (!pass.sourceDetails.empty()) sourceDetails_ = pass.sourceDetails;
  const Readings& readings = pass.readings;
  passStatus_ = readings.chipPresent ? creditLine_ : QCoreApplication::translate("cycletext", cycletext::kNotDetected);
  const bool noticeHeld = !notice_.isEmpty() && std::chrono::steady_clock::now() < noticeUntil_;
  if (!noticeHeld) notice_.clear();
  const QString status = noticeHeld ? notice_ : passStatus_;
  if (status_ && status != statusWritten_) {
    statusWritten_ = status;
    status_->setSimpleText(status);
  }
  // The status line's text is its own tool tip; the source's details say more while it speaks.
  if (status_ && readings.chipPresent && !sourceDetails_.empty()) {
    const QString details = QString::fromStdString(sourceDetails_);
    if (status_->toolTip() != details) status_->setToolTip(details);
  }
  if (!readings.chipPresent) return;

  const QString since = cycletext::ClockText(pass.extremes.sinceMs);
  for (const ReadingInfo& info : kReadingTable) {
    const ReadingValue& reading = readings[info.id];
    const QString extremes = cycletext::ExtremesText(info.kind, pass.extremes[info.id], pass.celsius, since);
    ShowValue(main_[IndexOf(info.id)], reading, info.kind, pass.celsius);
    ShowExtremes(main_[IndexOf(info.id)], extremes);
    if (pass.miniMode) {
      ShowValue(mini_[IndexOf(info.id)], reading, info.kind, pass.celsius);
      ShowExtremes(mini_[IndexOf(info.id)], extremes);
    }
  }
}

void ReadingsPresenter::ShowValue(Target& target, const ReadingValue& reading, ReadingKind kind, bool celsius) {
  if (target.label.isNull() && target.bar.isNull()) return;
  QString text;
  QString unit;  // spoken after the number by a screen reader (the label shows the bare number)
  std::optional<int> position;
  if (reading.state == ReadingState::Timeout) {
    text = QCoreApplication::translate("cycletext", cycletext::kTimeout);  // for this cycle; the bar stays where it was
  } else if (!reading.ok()) {
    text = QCoreApplication::translate("cycletext", cycletext::kNotAvailable);
  } else if (kind == ReadingKind::Temperature) {
    // The bar is always in degrees Celsius.
    position = PinnedToInt(*reading.Whole());
    text = cycletext::TemperatureText(*position, celsius);
  } else if (kind == ReadingKind::Fan) {
    text = cycletext::IntegerText(*reading.Whole());
    unit = QCoreApplication::translate("ReadingsPresenter", " rpm");
  } else {
    text = cycletext::VoltageText(reading.value);
    unit = QCoreApplication::translate("ReadingsPresenter", " volts");
  }

  if (target.text != text) {
    target.text = text;
    if (target.label) {
      target.label->setCaption(text);
      // "3111 rpm", "12.1 volts": the number with its unit, without the shown "v".
      const QString number = kind == ReadingKind::Voltage && !unit.isEmpty() ? text.chopped(1) : text;
      target.label->setAccessibleName(number + unit);
    }
    if (target.bar) target.bar->setCaption(text);
  }
  if (position && target.position != position) {
    target.position = position;
    if (target.bar) target.bar->setPosition(*position);
  }
}

void ReadingsPresenter::ShowExtremes(Target& target, const QString& text) {
  if (target.extremes == text) return;
  target.extremes = text;
  const QString description =
      text.isEmpty() ? target.description
                     : (target.description.isEmpty() ? text : target.description + QStringLiteral(". ") + text);
  for (QWidget* widget : {static_cast<QWidget*>(target.label.data()), static_cast<QWidget*>(target.bar.data())}) {
    if (widget == nullptr) continue;
    widget->setToolTip(text);
    widget->setAccessibleDescription(description);
  }
}
