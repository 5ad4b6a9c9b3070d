// SPDX-License-Identifier: GPL-3.0-or-later
// What the history window's graphs draw, handed by the window to the graph module.
//
// The graphs live in a module of their own (Qt Charts), loaded when the history window first
// opens, so a user who never opens it pays nothing for it. This header is all the two share:
// plain data in, one widget out.
#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <vector>

struct HistoryGraph {
  struct Line {
    QString name;  // the legend's text: the reading with its lowest and highest
    QColor colour;
    // Runs of points (x: ms since the epoch, y: the value in the unit shown), oldest first;
    // the line is broken between runs, where the reading had no value.
    std::vector<std::vector<QPointF>> runs;
  };
  // A level drawn across the whole period (an alarm limit).
  struct Level {
    QString name;
    double value = 0;
    QColor colour;
  };
  QString title;  // "Temperatures"
  QString unit;   // the value axis' title: "°C"
  QString labelFormat = QStringLiteral("%.0f");  // the value axis' labels (printf style)
  std::vector<Line> lines;
  std::vector<Level> levels;
  double minimumSpan = 0;  // the value axis spans at least this much (a flat line's labels differ)
};

struct HistoryChartData {
  qint64 fromMs = 0;  // the period shown, ms since the epoch
  qint64 toMs = 0;
  QString timeFormat;  // the time axis' labels: "HH:mm"
  int timeTicks = 7;   // labels on the time axis, both ends included
  std::vector<HistoryGraph> graphs;
};

class HistoryCharts {
 public:
  virtual ~HistoryCharts() = default;
  // The graphs, one above the other; owned by the parent given at making.
  virtual QWidget* Widget() = 0;
  // Draws data in place of what was drawn before.
  virtual void Show(const HistoryChartData& data) = 0;
};

// The module's one entry point: makes the graphs as a child of parent.
using MakeHistoryChartsFunction = HistoryCharts*(QWidget* parent);
inline constexpr const char* kMakeHistoryChartsSymbol = "varno_make_history_charts";
