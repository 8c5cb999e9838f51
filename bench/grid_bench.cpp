// The grid over a large gauge table: the time from the start of a load of 100,000 rows to
// the first painted view, and the time to scroll through all of it page by page, beside
// a bare QTableView over the same cells already in memory (Qt's own cost); and the time
// to load and show the 10,000 x 10,000 table of a 30 KB file. Runs on the platform that
// bench/run chooses (offscreen).
#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_table.h"
#include "core/float_env.h"
#include "store/gauge_file.h"
#include "ui/gauge_grid.h"

namespace sagitor::bench {
namespace {

constexpr int kRows = 100000;
constexpr int kRounds = 3;
const QSize kGridSize(276, 270);  // ListGauge in the window

GaugeTable BigTable() {
  GaugeTable table(3, kRows + 1);
  table.SetCell(0, 0, "Gauge name");
  table.SetCell(1, 0, "Ball diam");
  table.SetCell(2, 0, "Probe spacing");
  std::mt19937 random(42);
  for (int r = 1; r <= kRows; ++r) {
    table.SetCell(0, r, "Gauge " + std::to_string(r));
    table.SetCell(1, r, std::to_string(1 + random() % 9) + "." + std::to_string(random() % 100));
    table.SetCell(2, r, std::to_string(10 + random() % 90) + "." + std::to_string(random() % 10));
  }
  return table;
}

// The floor's model: the same cells as ready-made strings.
class PlainModel : public QAbstractTableModel {
 public:
  explicit PlainModel(const GaugeTable& table) : cols_(table.ColCount()) {
    for (int r = 0; r < table.RowCount(); ++r)
      for (int c = 0; c < cols_; ++c) {
        const std::string_view cell = table.Cell(c, r);
        cells_.push_back(QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size())));
      }
  }
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(cells_.size()) / cols_ - 1;
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : cols_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return cells_[static_cast<std::size_t>((index.row() + 1) * cols_ + index.column())];
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return cells_[static_cast<std::size_t>(section)];
  }

 private:
  int cols_;
  std::vector<QString> cells_;
};

// Page by page from the top to the bottom, each page painted. Milliseconds.
double ScrollEndToEnd(QTableView& view) {
  QScrollBar* bar = view.verticalScrollBar();
  bar->setValue(0);
  view.viewport()->repaint();
  QElapsedTimer timer;
  timer.start();
  int pages = 0;
  for (int v = 0; v < bar->maximum(); v += bar->pageStep(), ++pages) {
    bar->setValue(v);
    view.viewport()->repaint();
  }
  bar->setValue(bar->maximum());
  view.viewport()->repaint();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// As the panel opens: the grid exists, the load replaces its table, it is shown and
// painted. Milliseconds.
double LoadAndShow(GaugeGrid& grid) {
  grid.resize(kGridSize);
  QElapsedTimer timer;
  timer.start();
  grid.LoadFromFile(".");
  grid.show();
  QApplication::processEvents();
  grid.viewport()->repaint();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace
}  // namespace sagitor::bench

int main(int argc, char** argv) {
  using namespace sagitor;
  using namespace sagitor::bench;
  QApplication app(argc, argv);
  InitFloatEnvironment();

  std::string dirTemplate =
      (std::filesystem::temp_directory_path() / "sagitor-grid-XXXXXX").string();
  if (::mkdtemp(dirTemplate.data()) == nullptr) return 1;
  const std::filesystem::path dir = dirTemplate;
  std::filesystem::current_path(dir);
  // A header of 10,000 empty fields over 10,000 one-letter lines: 30 KB.
  std::vector<double> wide;
  {
    std::ofstream file(kGaugeFileName, std::ios::binary);
    file << std::string(9999, ',') << '\n';
    for (int r = 0; r < 10000; ++r) file << "a\n";
  }
  for (int round = 0; round < kRounds; ++round) {
    GaugeGrid grid;
    wide.push_back(LoadAndShow(grid));
    if (grid.Table().ColCount() != 10000 || grid.Table().RowCount() != 10001) return 1;
  }

  const GaugeTable table = BigTable();
  SaveGaugeTable(".", table);

  std::vector<double> show, scroll, floorShow, floorScroll;
  for (int round = 0; round < kRounds; ++round) {
    {
      GaugeGrid grid;
      show.push_back(LoadAndShow(grid));
      if (grid.Table().RowCount() != kRows + 1) return 1;
      scroll.push_back(ScrollEndToEnd(grid));
    }
    {
      PlainModel model(table);
      QTableView view;
      view.resize(kGridSize);
      view.verticalHeader()->hide();
      view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
      view.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
      view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
      QElapsedTimer timer;
      timer.start();
      view.setModel(&model);
      view.show();
      QApplication::processEvents();
      view.viewport()->repaint();
      floorShow.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      floorScroll.push_back(ScrollEndToEnd(view));
    }
  }
  std::filesystem::current_path(dir.parent_path());
  std::filesystem::remove_all(dir);

  auto ms = [](double v) { return Fixed(v, 1) + " ms"; };
  const double a = Median(show), b = Median(floorShow);
  PrintRow("Grid: load 100,000 rows and show them", ms(a), "QTableView, cells in memory", ms(b),
           Ratio(a / b), "-");
  const double c = Median(scroll), d = Median(floorScroll);
  PrintRow("Grid: scroll 100,000 rows end to end, page by page", ms(c), "QTableView, same pages",
           ms(d), Ratio(c / d), "-");
  const double w = Median(wide);
  PrintRow("Grid: load a 30 KB file of 10,000 x 10,000 cells and show it", ms(w), "-", "-", "-",
           std::string("< 2000 ms ") + (w < 2000 ? "met" : "MISSED"));
  return 0;
}
