// SPDX-License-Identifier: GPL-3.0-or-later
// The history window's graphs, drawn by Qt Charts; built as a module the program loads on demand.
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QTime>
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
    FitLegends(data);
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
    // A larger font or a smaller window leaves the axes less room: their labels are thinned out.
    const std::size_t index = views_.size() - 1;
    connect(chart, &QChart::plotAreaChanged, this, [this, index] { FitTicks(index); });
  }

  // One legend width for all graphs, so that their time axes line up: kLegendWidth, or wider
  // where a larger font needs it for the longest entry of any, so that none is cut short.
  void FitLegends(const HistoryChartData& data) {
    if (views_.empty()) return;
    const QLegend* legend = views_.front()->chart()->legend();
    const QFontMetricsF metrics(legend->font());
    qreal widest = 0;
    for (const HistoryGraph& graph : data.graphs) {
      for (const HistoryGraph::Line& line : graph.lines) widest = std::max(widest, metrics.horizontalAdvance(line.name));
      for (const HistoryGraph::Level& level : graph.levels) widest = std::max(widest, metrics.horizontalAdvance(level.name));
    }
    // The entry's marker, the gaps beside it and the legend's own margins take about two lines'
    // height and a few pixels.
    const qreal width = std::max(kLegendWidth, std::ceil(widest + 2 * metrics.height() + 24));
    for (QChartView* view : views_) {
      QLegend* each = view->chart()->legend();
      if (each->minimumWidth() == width && each->maximumWidth() == width) continue;
      each->setMinimumWidth(width);
      each->setMaximumWidth(width);
    }
    // Each graph at least as tall as its title and legend (an entry takes about 1.35 lines),
    // and never lower than the least height it is made with.
    constexpr int kGraphHeight = 160;
    for (std::size_t i = 0; i < views_.size() && i < data.graphs.size(); ++i) {
      const std::size_t entries = data.graphs[i].lines.size() + data.graphs[i].levels.size();
      const int height = static_cast<int>(std::ceil(metrics.height() * (2 + 1.35 * static_cast<qreal>(entries)) + 16));
      views_[i]->setMinimumHeight(std::max(kGraphHeight, height));
    }
  }

  // What one graph keeps between refreshes: its axes and its series stay, and only what
  // changed is handed to them, so a refresh that adds a point costs one small redraw.
  struct Drawn {
    QDateTimeAxis* time = nullptr;
    QValueAxis* values = nullptr;
    std::vector<std::vector<QLineSeries*>> lineRuns;  // per line, one series per run
    std::vector<QLineSeries*> levels;
    QString accessibleDescription;
    // The value axis' range before it is made nice, and the time labels the data asks for.
    double low = 0;
    double high = 1;
    int timeTicks = 7;
    int valueTicks = 5;  // at most as many value labels as the graph's height holds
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
    drawn.timeTicks = data.timeTicks;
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
    drawn.low = low - pad;
    drawn.high = high + pad;
    if (drawn.high - drawn.low < graph.minimumSpan) {
      const double middle = (low + high) / 2;
      drawn.low = middle - graph.minimumSpan / 2;
      drawn.high = middle + graph.minimumSpan / 2;
    }
    FitTicks(index);
    SetValueRange(drawn);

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

  // The value axis is set again only when its nice range changes.
  static void SetValueRange(Drawn& drawn) {
    QValueAxis probe;
    probe.setRange(drawn.low, drawn.high);
    probe.setTickCount(drawn.valueTicks);  // nice numbers take the count as a hint
    probe.applyNiceNumbers();
    if (probe.min() != drawn.values->min() || probe.max() != drawn.values->max() ||
        probe.tickCount() != drawn.values->tickCount()) {
      drawn.values->setRange(probe.min(), probe.max());
      drawn.values->setTickCount(probe.tickCount());
    }
  }

  // No more labels on an axis than fit side by side (time) or one above the other (values) with
  // a gap, so that none is cut short. The time labels keep falling on whole intervals of the
  // period: of seven labels an hour apart, four two hours apart, then the two ends.
  void FitTicks(std::size_t index) {
    Drawn& drawn = drawn_[index];
    if (drawn.time == nullptr) return;
    const QRectF plot = views_[index]->chart()->plotArea();
    const QFontMetricsF timeMetrics(drawn.time->labelsFont());
    const qreal label = timeMetrics.horizontalAdvance(QTime(23, 59, 59).toString(drawn.time->format())) + timeMetrics.height();
    int ticks = drawn.timeTicks;
    const auto fits = [&](int n) { return plot.width() <= 0 || label * (n - 1) <= plot.width(); };
    while (ticks > 2 && !fits(ticks)) {
      --ticks;
      while (ticks > 2 && (drawn.timeTicks - 1) % (ticks - 1) != 0) --ticks;
    }
    if (drawn.time->tickCount() != ticks) drawn.time->setTickCount(ticks);

    constexpr int kValueTicks = 5;  // the axis' own default
    const qreal lineHeight = QFontMetricsF(drawn.values->labelsFont()).height() * 1.5;
    int values = kValueTicks;
    if (plot.height() > 0) values = std::clamp(static_cast<int>(plot.height() / lineHeight) + 1, 2, kValueTicks);
    if (values != drawn.valueTicks) {
      drawn.valueTicks = values;
      SetValueRange(drawn);
    }
  }

  std::vector<Drawn> drawn_;
  std::vector<QChartView*> views_;
};

}  // namespace

extern "C" Q_DECL_EXPORT HistoryCharts* varno_make_history_charts(QWidget* parent) {
  return new ChartsWidget(parent);
}
