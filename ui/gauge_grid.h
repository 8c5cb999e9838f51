// The grid ListGauge: a table view over the gauge table, which stays the single source
// of truth. Row 0 of the table is shown as the (yellow) column titles; rows 1.. are the
// data rows. An editor is always open in the current cell and stores every keystroke
// in the table at once. Dragging a column title moves the column's data for real, so
// positions keep deciding what a column means.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <filesystem>

#include "store/gauge_file.h"
#include "store/gauge_table.h"

namespace sagitor {

class GaugeTableModel : public QAbstractTableModel {
 public:
  explicit GaugeTableModel(GaugeTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // One refresh for any number of changes (a load, a column move).
  void Refresh();
  // A single cell written from outside the grid.
  void CellChanged(int col, int row);

 private:
  GaugeTable& table_;
};

class GaugeGrid : public QTableView {
 public:
  explicit GaugeGrid(QWidget* parent = nullptr);

  // Read-only: every change goes through SetCell, MoveColumn or a load, so the view
  // always hears of it.
  const GaugeTable& Table() const { return table_; }

  // Cell texts by column and row of the table (row 0 the titles); EGridException
  // outside the table.
  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);

  // The current row of the table: 1.. when data rows exist, 0 in a table of titles only.
  int Row() const { return row_; }
  // Makes table row `row` (>= 1) and column `col` the current cell.
  void SetCurrentCell(int col, int row);

  // Reads GaugeData.csv in `dir` into the table and refreshes the view once; whether the
  // load first restored the table of an interrupted save.
  Recovery LoadFromFile(const std::filesystem::path& dir);

  // Moves the column at position `from` to position `to`, with its cells and width.
  void MoveColumn(int from, int to);

  // The editor open in the current cell, if any.
  QWidget* CellEditor() const;

  // Flat column titles in `background` and `text`, with `lines` between them as between
  // the data cells.
  void SetTitleColours(const QColor& background, const QColor& text, const QColor& lines);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusInEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void updateGeometries() override;

 private:
  void AfterTableReplaced();
  void ApplyColumnWidths();
  // Columns that fit the grid overflow it only by the vertical scroll bar's width: the
  // widest gives up that much while the bar shows, so no horizontal bar appears and the
  // first column's start stays in view.
  void FitColumnsBesideScrollBar();
  // Gives the narrowed column its own width back.
  void RestoreNarrowedColumn();
  void OpenEditorAt(const QModelIndex& index);

  GaugeTable table_;
  GaugeTableModel* model_;
  int row_ = 1;
  int col_ = 0;
  QPersistentModelIndex editorIndex_;
  int narrowedColumn_ = -1;
  int narrowedBy_ = 0;
  bool fitting_ = false;
};

}  // namespace sagitor
