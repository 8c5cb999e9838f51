#include "ui/gauge_grid.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <string_view>
#include <vector>

#include "store/gauge_file.h"

namespace sagitor {

namespace {

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string Bytes(const QString& s) { return s.toStdString(); }

// Column widths: name, ball diameter, probe spacing; any further column 60.
int ColumnWidth(int col) {
  static const int widths[] = {121, 60, 89};
  return col < 3 ? widths[col] : 60;
}

// The cell editor: a plain single-line box that writes every change straight into the
// table. It is reached by a click or by the grid taking the focus, never by Tab.
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setFocusPolicy(Qt::ClickFocus);
    QPersistentModelIndex where(index);
    connect(editor, &QLineEdit::textEdited, editor, [where](const QString& text) {
      if (where.isValid())
        const_cast<QAbstractItemModel*>(where.model())->setData(where, text, Qt::EditRole);
    });
    return editor;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* line = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    if (line->text() != text) line->setText(text);
  }

  // The editor has already stored every change.
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    opt.state &= ~QStyle::State_HasFocus;  // no focus rectangle
    QStyledItemDelegate::paint(painter, opt, index);
  }

 protected:
  // Keys the editor does not use move the current row; Tab leaves the grid; Enter and
  // Escape keep the editor open (its text is already stored).
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
          auto* editor = static_cast<QWidget*>(object);
          auto* view = qobject_cast<QAbstractItemView*>(editor->parentWidget()->parentWidget());
          if (view != nullptr) {
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(view, &copy);
            return true;
          }
          return false;
        }
        default:
          return false;
      }
    }
    return false;  // focus changes never close or commit the editor
  }
};

}  // namespace

GaugeTableModel::GaugeTableModel(GaugeTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

int GaugeTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : table_.RowCount() - 1;
}

int GaugeTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : table_.ColCount();
}

QVariant GaugeTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  return Text(table_.Cell(index.column(), index.row() + 1));
}

bool GaugeTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  table_.SetCell(index.column(), index.row() + 1, Bytes(value.toString()));
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

QVariant GaugeTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= table_.ColCount()) return {};
  return Text(table_.Cell(section, 0));
}

Qt::ItemFlags GaugeTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void GaugeTableModel::Refresh() {
  beginResetModel();
  endResetModel();
}

void GaugeTableModel::CellChanged(int col, int row) {
  if (row == 0) {
    emit headerDataChanged(Qt::Horizontal, col, col);
  } else {
    const QModelIndex i = index(row - 1, col);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
  }
}

GaugeGrid::GaugeGrid(QWidget* parent)
    : QTableView(parent), table_(3, 11), model_(new GaugeTableModel(table_, this)) {
  setModel(model_);
  setItemDelegate(new CellDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);  // the editor is always open instead
  setTabKeyNavigation(false);
  setFocusPolicy(Qt::ClickFocus);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setCornerButtonEnabled(false);
  setWordWrap(false);
  setShowGrid(true);
  setDragEnabled(false);

  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* titles = horizontalHeader();
  titles->setSectionResizeMode(QHeaderView::Fixed);
  titles->setSectionsMovable(true);
  titles->setHighlightSections(false);
  titles->setSectionsClickable(false);
  titles->setStretchLastSection(false);
  titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Yellow titles with the same grid lines as the data cells.
  titles->setStyleSheet(QStringLiteral(
      "QHeaderView::section { background-color: rgb(255, 255, 0); color: black;"
      " border: none; border-right: 1px solid #a0a0a0; border-bottom: 1px solid #a0a0a0;"
      " padding-left: 2px; }"));
  // A drag moves the data; the header's own visual order goes back to identity.
  connect(titles, &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
    QHeaderView* h = horizontalHeader();
    {
      const QSignalBlocker block(h);
      h->moveSection(newVisual, oldVisual);
    }
    MoveColumn(oldVisual, newVisual);
  });

  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);

  ApplyColumnWidths();
  SetCurrentCell(0, 1);
}

QString GaugeGrid::Cell(int col, int row) const { return Text(table_.Cell(col, row)); }

void GaugeGrid::SetCell(int col, int row, const QString& text) {
  table_.SetCell(col, row, Bytes(text));
  model_->CellChanged(col, row);
}

void GaugeGrid::SetCurrentCell(int col, int row) {
  row_ = row;
  col_ = col;
  if (row >= 1 && row < table_.RowCount() && col >= 0 && col < table_.ColCount())
    setCurrentIndex(model_->index(row - 1, col));
}

void GaugeGrid::LoadFromFile() {
  LoadGaugeTable(table_);
  AfterTableReplaced();
}

void GaugeGrid::AfterTableReplaced() {
  model_->Refresh();
  editorIndex_ = QPersistentModelIndex();
  ApplyColumnWidths();
  // A current row beyond the table becomes the last row; the title row is current
  // only when there is no data row.
  const int last = table_.RowCount() - 1;
  int row = row_ > last ? last : row_;
  if (row == 0 && last >= 1) row = 1;
  const int col = col_ < table_.ColCount() ? col_ : table_.ColCount() - 1;
  SetCurrentCell(col, row);
}

void GaugeGrid::MoveColumn(int from, int to) {
  if (from == to) return;
  table_.MoveColumn(from, to);
  // The width travels with the column.
  std::vector<int> widths;
  for (int c = 0; c < table_.ColCount(); ++c) widths.push_back(columnWidth(c));
  const int w = widths[static_cast<std::size_t>(from)];
  widths.erase(widths.begin() + from);
  widths.insert(widths.begin() + to, w);
  const int row = row_, col = col_;
  model_->Refresh();
  editorIndex_ = QPersistentModelIndex();
  // The refresh gave every column the default width; only the others are set again.
  for (int c = 0; c < table_.ColCount(); ++c)
    if (widths[static_cast<std::size_t>(c)] != columnWidth(c))
      setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  SetCurrentCell(col, row);
}

QWidget* GaugeGrid::CellEditor() const {
  return editorIndex_.isValid() ? indexWidget(editorIndex_) : nullptr;
}

// Columns past the third have the default width, which a refresh gives them: a wide
// table costs no call per column.
void GaugeGrid::ApplyColumnWidths() {
  horizontalHeader()->setDefaultSectionSize(ColumnWidth(3));
  for (int c = 0; c < std::min(table_.ColCount(), 3); ++c) setColumnWidth(c, ColumnWidth(c));
}

void GaugeGrid::OpenEditorAt(const QModelIndex& index) {
  QWidget* oldEditor = CellEditor();
  const bool hadFocus = hasFocus() || (oldEditor != nullptr && oldEditor->hasFocus());
  if (editorIndex_.isValid() && editorIndex_ != index) closePersistentEditor(editorIndex_);
  editorIndex_ = index;
  if (!index.isValid()) return;
  openPersistentEditor(index);
  QWidget* editor = indexWidget(index);
  if (editor == nullptr) return;
  // Tab from the editor goes on as Tab from the grid would.
  setTabOrder(this, editor);
  if (hadFocus) editor->setFocus();
}

void GaugeGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (current.isValid()) {
    row_ = current.row() + 1;
    col_ = current.column();
    selectionModel()->select(current,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  OpenEditorAt(current);
}

void GaugeGrid::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  if (QWidget* editor = CellEditor()) editor->setFocus();
}

}  // namespace sagitor
