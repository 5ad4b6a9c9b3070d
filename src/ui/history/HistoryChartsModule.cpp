// SPDX-License-Identifier: GPL-3.0-or-later
// The history window's graphs, drawn by Qt Charts; built as a module the program loads on demand.
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGuiApplication>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "HistoryCharts.h"

namespace {

constexpr qreal kLegendWidth = 250;

// The chart's background is the view's own widget background in one plain colour: a fill of
// whole pixels that the raster engine does at once, where the chart's antialiased gradient
// rectangle is handed in slices to the thread pool, waking it at every redraw.
class PlainBackgroundView final : public QChartView {
 public:
  PlainBackgroundView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    const QBrush themed = chart->backgroundBrush();
    // A theme's gradient runs between close shades: its middle stands for it.
    QColor colour = themed.color();
    if (const QGradient* gradient = themed.gradient(); gradient != nullptr && !gradient->stops().isEmpty()) {
      const QGradientStops stops = gradient->stops();
      colour = stops[stops.size() / 2].second;
    }
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    setBackgroundBrush(Qt::NoBrush);
    chart->setBackgroundVisible(false);
  }
};

class ChartsWidget final : public QWidget, public HistoryCharts {
 public:
  explicit ChartsWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
  }

  QWidget* Widget() override { return this; }

  void Show(const HistoryChartData& data) override {
    while (views_.size() < data.graphs.size()) AddView();
    for (std::size_t i = 0; i < views_.size(); ++i) {
      views_[i]->setVisible(i < data.graphs.size());
      if (i < data.graphs.size()) Draw(i, data.graphs[i], data);
    }
  }

 private:
  void AddView() {
    auto* chart = new QChart;
    // On a dark desktop the graphs are dark too, not white panels in a dark window.
    const QPalette desktop = QGuiApplication::palette();
    if (desktop.color(QPalette::Window).lightness() < desktop.color(QPalette::WindowText).lightness())
      chart->setTheme(QChart::ChartThemeDark);
    chart->legend()->setAlignment(Qt::AlignRight);
    // One legend width for all graphs, so their time axes line up.
    chart->legend()->setMinimumWidth(kLegendWidth);
    chart->legend()->setMaximumWidth(kLegendWidth);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* view = new PlainBackgroundView(chart, this);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(160);
    view->setObjectName(QStringLiteral("Graph%1").arg(views_.size() + 1));
    static_cast<QVBoxLayout*>(layout())->addWidget(view, 1);
    views_.push_back(view);
    drawn_.emplace_back();
  }

  // What one graph keeps between refreshes: its axes and its series stay, and only what
  // changed is handed to them, so a refresh that adds a point costs one small redraw.
  struct Drawn {
    QDateTimeAxis* time = nullptr;
    QValueAxis* values = nullptr;
    std::vector<std::vector<QLineSeries*>> lineRuns;  // per line, one series per run
    std::vector<QLineSeries*> levels;
    QString accessibleDescription;
  };

  static void SetIfChanged(QLineSeries* series, const QString& name) {
    if (series->name() != name) series->setName(name);
  }

  // Brings the series to points, keeping what it already holds: the common case, a period that
  // slid on, drops points at the front and adds some at the back (the newest may have changed).
  static void UpdatePoints(QLineSeries* series, const std::vector<QPointF>& points) {
    const QList<QPointF> old = series->points();
    if (points.empty()) {
      if (!old.isEmpty()) series->clear();
      return;
    }
    qsizetype front = 0;
    while (front < old.size() && old[front] != points.front()) ++front;
    qsizetype common = 0;
    while (front + common < old.size() && static_cast<std::size_t>(common) < points.size() &&
           old[front + common] == points[static_cast<std::size_t>(common)])
      ++common;
    const qsizetype changedTail = old.size() - front - common;
    if (front == old.size() || common == 0 || changedTail > 4) {
      series->replace(QList<QPointF>(points.begin(), points.end()));
      return;
    }
    if (front > 0) series->removePoints(0, static_cast<int>(front));
    if (changedTail > 0) series->removePoints(static_cast<int>(common), static_cast<int>(changedTail));
    if (static_cast<std::size_t>(common) < points.size())
      series->append(QList<QPointF>(points.begin() + common, points.end()));
  }

  QLineSeries* AddSeries(QChart* chart, Drawn& drawn, const QPen& pen, bool inLegend) {
    auto* series = new QLineSeries;
    series->setPen(pen);
    chart->addSeries(series);
    series->attachAxis(drawn.time);
    series->attachAxis(drawn.values);
    if (!inLegend)
      for (QLegendMarker* marker : chart->legend()->markers(series)) marker->setVisible(false);
    return series;
  }

  void Draw(std::size_t index, const HistoryGraph& graph, const HistoryChartData& data) {
    QChartView& view = *views_[index];
    Drawn& drawn = drawn_[index];
    QChart* chart = view.chart();
    if (chart->title() != graph.title) chart->setTitle(graph.title);

    if (drawn.time == nullptr) {
      drawn.time = new QDateTimeAxis;
      drawn.values = new QValueAxis;
      chart->addAxis(drawn.time, Qt::AlignBottom);
      chart->addAxis(drawn.values, Qt::AlignLeft);
    }
    if (drawn.time->format() != data.timeFormat) drawn.time->setFormat(data.timeFormat);
    if (drawn.time->tickCount() != data.timeTicks) drawn.time->setTickCount(data.timeTicks);
    drawn.time->setRange(QDateTime::fromMSecsSinceEpoch(data.fromMs), QDateTime::fromMSecsSinceEpoch(data.toMs));
    if (drawn.values->titleText() != graph.unit) drawn.values->setTitleText(graph.unit);
    if (drawn.values->labelFormat() != graph.labelFormat) drawn.values->setLabelFormat(graph.labelFormat);

    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    drawn.lineRuns.resize(graph.lines.size());
    for (std::size_t l = 0; l < graph.lines.size(); ++l) {
      const HistoryGraph::Line& line = graph.lines[l];
      std::vector<QLineSeries*>& runs = drawn.lineRuns[l];
      QPen pen(line.colour);
      pen.setWidthF(1.5);
      // A line without any value still gets its legend entry: its first series stays.
      const std::size_t needed = std::max<std::size_t>(line.runs.size(), 1);
      while (runs.size() < needed) runs.push_back(AddSeries(chart, drawn, pen, runs.empty()));
      for (std::size_t r = 0; r < runs.size(); ++r) {
        SetIfChanged(runs[r], line.name);
        if (runs[r]->pen() != pen) runs[r]->setPen(pen);
        static const std::vector<QPointF> kNone;
        const std::vector<QPointF>& points = r < line.runs.size() ? line.runs[r] : kNone;
        for (const QPointF& p : points) {
          low = std::min(low, p.y());
          high = std::max(high, p.y());
        }
        UpdatePoints(runs[r], points);
      }
    }
    while (drawn.levels.size() < graph.levels.size()) {
      QPen pen;
      pen.setStyle(Qt::DashLine);
      pen.setWidthF(1.0);
      drawn.levels.push_back(AddSeries(chart, drawn, pen, true));
    }
    for (std::size_t i = 0; i < drawn.levels.size(); ++i) {
      QLineSeries* series = drawn.levels[i];
      if (i >= graph.levels.size()) {
        series->clear();
        continue;
      }
      const HistoryGraph::Level& level = graph.levels[i];
      SetIfChanged(series, level.name);
      QPen pen = series->pen();
      if (pen.color() != level.colour) {
        pen.setColor(level.colour);
        series->setPen(pen);
      }
      UpdatePoints(series, {QPointF(static_cast<qreal>(data.fromMs), level.value),
                            QPointF(static_cast<qreal>(data.toMs), level.value)});
      low = std::min(low, level.value);
      high = std::max(high, level.value);
    }

    if (!(low <= high)) {  // nothing to draw: an empty scale
      low = 0;
      high = 1;
    }
    const double pad = std::max((high - low) * 0.08, 0.5);
    // The value axis is set again only when its nice range changes.
    QValueAxis probe;
    probe.setRange(low - pad, high + pad);
    probe.applyNiceNumbers();
    if (probe.min() != drawn.values->min() || probe.max() != drawn.values->max() ||
        probe.tickCount() != drawn.values->tickCount()) {
      drawn.values->setRange(probe.min(), probe.max());
      drawn.values->setTickCount(probe.tickCount());
    }

    // For screen readers: what the legend says.
    QStringList legend;
    for (const HistoryGraph::Line& line : graph.lines) legend << line.name;
    for (const HistoryGraph::Level& level : graph.levels) legend << level.name;
    const QString description = legend.join(QStringLiteral("; "));
    if (view.accessibleName() != graph.title) view.setAccessibleName(graph.title);
    if (drawn.accessibleDescription != description) {
      drawn.accessibleDescription = description;
      view.setAccessibleDescription(description);
    }
  }

  std::vector<Drawn> drawn_;
  std::vector<QChartView*> views_;
};

}  // namespace

extern "C" Q_DECL_EXPORT HistoryCharts* varno_make_history_charts(QWidget* parent) {
  return new ChartsWidget(parent);
}
