// The history window's graphs, drawn by Qt Charts; built as a module the program loads on demand.
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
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
      if (i < data.graphs.size()) Draw(*views_[i], data.graphs[i], data);
    }
  }

 private:
  void AddView() {
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    auto* view = new QChartView(chart, this);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(160);
    view->setObjectName(QStringLiteral("Graph%1").arg(views_.size() + 1));
    static_cast<QVBoxLayout*>(layout())->addWidget(view, 1);
    views_.push_back(view);
  }

  static void Draw(QChartView& view, const HistoryGraph& graph, const HistoryChartData& data) {
    QChart* chart = view.chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
      chart->removeAxis(axis);
      delete axis;
    }
    chart->setTitle(graph.title);

    auto* time = new QDateTimeAxis;
    time->setFormat(data.timeFormat);
    time->setRange(QDateTime::fromMSecsSinceEpoch(data.fromMs), QDateTime::fromMSecsSinceEpoch(data.toMs));
    time->setTickCount(7);
    auto* values = new QValueAxis;
    values->setTitleText(graph.unit);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);

    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    auto attach = [&](QLineSeries* series, bool inLegend) {
      chart->addSeries(series);
      series->attachAxis(time);
      series->attachAxis(values);
      if (!inLegend)
        for (QLegendMarker* marker : chart->legend()->markers(series)) marker->setVisible(false);
    };

    for (const HistoryGraph::Line& line : graph.lines) {
      QPen pen(line.colour);
      pen.setWidthF(1.5);
      // A line without any value still gets its legend entry.
      const std::size_t runs = std::max<std::size_t>(line.runs.size(), 1);
      for (std::size_t r = 0; r < runs; ++r) {
        auto* series = new QLineSeries;
        series->setName(line.name);
        series->setPen(pen);
        if (r < line.runs.size()) {
          QList<QPointF> points(line.runs[r].begin(), line.runs[r].end());
          for (const QPointF& p : points) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
          }
          series->replace(points);
        }
        attach(series, r == 0);
      }
    }
    for (const HistoryGraph::Level& level : graph.levels) {
      auto* series = new QLineSeries;
      series->setName(level.name);
      QPen pen(level.colour);
      pen.setStyle(Qt::DashLine);
      pen.setWidthF(1.0);
      series->setPen(pen);
      series->append(static_cast<qreal>(data.fromMs), level.value);
      series->append(static_cast<qreal>(data.toMs), level.value);
      low = std::min(low, level.value);
      high = std::max(high, level.value);
      attach(series, true);
    }

    if (!(low <= high)) {  // nothing to draw: an empty scale
      low = 0;
      high = 1;
    }
    const double pad = std::max((high - low) * 0.08, 0.5);
    values->setRange(low - pad, high + pad);
    values->applyNiceNumbers();

    // For screen readers: what the legend says.
    QStringList legend;
    for (const HistoryGraph::Line& line : graph.lines) legend << line.name;
    for (const HistoryGraph::Level& level : graph.levels) legend << level.name;
    view.setAccessibleName(graph.title);
    view.setAccessibleDescription(legend.join(QStringLiteral("; ")));
  }

  std::vector<QChartView*> views_;
};

}  // namespace

extern "C" Q_DECL_EXPORT HistoryCharts* varno_make_history_charts(QWidget* parent) {
  return new ChartsWidget(parent);
}
