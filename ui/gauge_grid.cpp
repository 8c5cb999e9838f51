#include "ui/gauge_grid.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QValidator>
#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include "store/gauge_file.h"
#include "ui/utf8.h"

namespace sagitor {

namespace {

// Column widths: name, ball diameter, probe spacing; any further column 60.
int ColumnWidth(int col) {
  static const int widths[] = {121, 60, 89};
  return col < 3 ? widths[col] : 60;
}

// A cell shows at most this many bytes of its text: far more than the widest column
// holds, so painting a cell costs the same whatever the length of its text.
constexpr std::size_t kShownBytes = 1024;
// A cell is edited in place up to this many bytes. A single-line box lays out and
// paints its whole text on every change and cursor blink (about 5 ms for 32,000
// characters, 160 ms for a million), so a longer cell is shown read-only and left as
// it is rather than cut.
constexpr std::size_t kEditableBytes = 65536;
// The byte length of a cell's text, for the editor to choose between the two.
constexpr int kCellBytesRole = Qt::UserRole;

QString Shown(std::string_view s) { return FromUtf8(s.substr(0, kShownBytes)); }

// Cell texts are single lines: a line break that reaches the editor (typed, pasted,
// dropped) becomes one space, by the rule the table keeps for every cell.
QString Flattened(const QString& text) { return FromUtf8(SingleLine(Utf8(text))); }

bool IsLineBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

class SingleLineValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override {
    if (input.contains(QLatin1Char('\r')) || input.contains(QLatin1Char('\n'))) {
      // Line breaks that end what was just pasted or dropped (the cursor stands after
      // it) end a line copied from elsewhere: they add nothing.
      int end = pos;
      while (end > 0 && IsLineBreak(input[end - 1])) --end;
      input.remove(end, pos - end);
      pos = static_cast<int>(Flattened(input.left(end)).size());
      input = Flattened(input);
    }
    return Acceptable;
  }
};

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
    editor->setMaxLength(std::numeric_limits<int>::max());  // no silent cut at 32,767
    editor->setValidator(new SingleLineValidator(editor));
    // The editor sits in the selected row: it takes the row's selection colours, and
    // shows its own selected text the other way round.
    const QPalette view = parent->palette();
    QPalette pal = editor->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
      pal.setColor(group, QPalette::Base, view.color(group, QPalette::Highlight));
      pal.setColor(group, QPalette::Text, view.color(group, QPalette::HighlightedText));
      pal.setColor(group, QPalette::Highlight, view.color(group, QPalette::HighlightedText));
      pal.setColor(group, QPalette::HighlightedText, view.color(group, QPalette::Highlight));
    }
    editor->setPalette(pal);
    QPersistentModelIndex where(index);
    connect(editor, &QLineEdit::textEdited, editor, [where](const QString& text) {
      if (where.isValid())
        const_cast<QAbstractItemModel*>(where.model())->setData(where, text, Qt::EditRole);
    });
    return editor;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* line = static_cast<QLineEdit*>(editor);
    const auto bytes = index.data(kCellBytesRole).value<qulonglong>();
    const bool editable = bytes <= kEditableBytes;
    line->setReadOnly(!editable);
    line->setToolTip(
        editable ? QString()
                 : QStringLiteral("This cell holds %1 bytes, too many to edit here.").arg(bytes));
    const QString text = index.data(editable ? Qt::EditRole : Qt::DisplayRole).toString();
    if (line->text() != text) {
      line->setText(text);
      line->setCursorPosition(0);
    }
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
  if (!index.isValid()) return {};
  const std::string_view cell = table_.Cell(index.column(), index.row() + 1);
  switch (role) {
    case Qt::DisplayRole:
      return Shown(cell);
    case Qt::EditRole:
      return FromUtf8(cell);
    case kCellBytesRole:
      return QVariant::fromValue<qulonglong>(cell.size());
    default:
      return {};
  }
}

bool GaugeTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  table_.SetCell(index.column(), index.row() + 1, Utf8(value.toString()));
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

QVariant GaugeTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= table_.ColCount()) return {};
  return Shown(table_.Cell(section, 0));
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
  // A drag moves the data; the header's own visual order goes back to identity.
  connect(titles, &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
    QHeaderView* h = horizontalHeader();
    {
      const QSignalBlocker block(h);
      h->moveSection(newVisual, oldVisual);
    }
    MoveColumn(oldVisual, newVisual);
  });

  ApplyColumnWidths();
  SetCurrentCell(0, 1);
}

QString GaugeGrid::Cell(int col, int row) const { return FromUtf8(table_.Cell(col, row)); }

void GaugeGrid::SetCell(int col, int row, const QString& text) {
  table_.SetCell(col, row, Utf8(text));
  model_->CellChanged(col, row);
}

void GaugeGrid::SetCurrentCell(int col, int row) {
  row_ = row;
  col_ = col;
  if (row >= 1 && row < table_.RowCount() && col >= 0 && col < table_.ColCount())
    setCurrentIndex(model_->index(row - 1, col));
}

Recovery GaugeGrid::LoadFromFile(const std::filesystem::path& dir) {
  const Recovery recovery = LoadGaugeTable(dir, table_);
  AfterTableReplaced();
  return recovery;
}

void GaugeGrid::AfterTableReplaced() {
  narrowedColumn_ = -1;  // every column gets its width anew
  narrowedBy_ = 0;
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
  RestoreNarrowedColumn();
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

void GaugeGrid::updateGeometries() {
  QTableView::updateGeometries();
  FitColumnsBesideScrollBar();
}

void GaugeGrid::RestoreNarrowedColumn() {
  if (narrowedColumn_ >= 0 && narrowedColumn_ < model_->columnCount()) {
    const QSignalBlocker block(horizontalHeader());
    setColumnWidth(narrowedColumn_, columnWidth(narrowedColumn_) + narrowedBy_);
  }
  narrowedColumn_ = -1;
  narrowedBy_ = 0;
}

void GaugeGrid::FitColumnsBesideScrollBar() {
  if (fitting_) return;
  fitting_ = true;
  const QRect area = contentsRect();
  const bool rowsOverflow =
      verticalHeader()->length() > area.height() - horizontalHeader()->height();
  const int columns = horizontalHeader()->length() + narrowedBy_;  // at their own widths
  const int besideBar = area.width() - verticalScrollBar()->sizeHint().width();
  const int by =
      rowsOverflow && columns > besideBar && columns <= area.width() ? columns - besideBar : 0;
  if (by != narrowedBy_) {
    RestoreNarrowedColumn();
    if (by > 0) {
      int widest = 0;
      for (int c = 1; c < model_->columnCount(); ++c)
        if (columnWidth(c) > columnWidth(widest)) widest = c;
      narrowedColumn_ = widest;
      narrowedBy_ = by;
      setColumnWidth(widest, columnWidth(widest) - by);
    }
  }
  fitting_ = false;
}

void GaugeGrid::SetTitleColours(const QColor& background, const QColor& text, const QColor& lines) {
  horizontalHeader()->setStyleSheet(
      QStringLiteral("QHeaderView::section { background-color: %1; color: %2; border: none;"
                     " border-right: 1px solid %3; border-bottom: 1px solid %3;"
                     " padding-left: 2px; }")
          .arg(background.name(), text.name(), lines.name()));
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

void GaugeGrid::showEvent(QShowEvent* event) {
  QTableView::showEvent(event);
  // The window's own tab order is set after the grid made its first editor, and moves
  // the buttons that follow the grid in between: Tab from that editor would skip them.
  if (QWidget* editor = CellEditor()) setTabOrder(this, editor);
}

void GaugeGrid::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  if (QWidget* editor = CellEditor()) editor->setFocus();
}

}  // namespace sagitor
