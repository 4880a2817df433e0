/*
 * Draws and handles the query window's grid. The delegate opens cell editors only while no
 * statement runs, reports each user edit of a line editor by its row, and gives cells of blob and
 * binary columns a button drawn at their right end. A click released on that button becomes a
 * queued call. The proxy model stops fetching rows while a statement runs. The view builds the
 * delegate with its own HasButton, which reads the dataset's field types, so the delegate's size,
 * paint and click handling all use the same column test. CellTyped and FinishEditor work on the
 * open editors found as direct children of the viewport.
 */
#include "ui/sql/SqlGrid.h"

#include "platform/data/PgDataSet.h"
#include "ui/frame/StatementWait.h"
#include "ui/toolkit/SlotGuard.h"
#include "ui/viewers/FieldEditor.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

// Cap in pixels used by ResizeColumns: a column whose contents ask for more is set to this width,
// so one long value cannot push the other columns out of sight.
constexpr int MaxColumnWidth = 400;

} // namespace

TGridDelegate::TGridDelegate(QObject *parent, std::function<void(int row)> typed,
                             std::function<bool(int column)> hasButton,
                             std::function<void(const QModelIndex &)> buttonClicked)
    : QStyledItemDelegate(parent), Typed(std::move(typed)), HasButton(std::move(hasButton)),
      ButtonClicked(std::move(buttonClicked)) {}

QRect TGridDelegate::ButtonRect(const QRect &cell, const QFontMetrics &metrics) {
  // The button is the font's line height plus 10, clamped to the cell: with a 16-pixel font it is
  // 26 wide, and a cell only 20 wide gets a 20-wide button that fills it.
  const int width = std::min(metrics.height() + 10, cell.width());
  // right() is the last pixel inside the cell, hence the +1: a cell spanning x 0..99 with a
  // 26-wide button places it at 74..99.
  return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

QWidget *TGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const {
  // Typing would put the row in edit and leaving it post it, while the
  // statement that waits keeps its connection busy.
  if (StatementRunning())
    return nullptr;
  QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
  // Only line editors are hooked, so other editor widgets from the base delegate report no typing.
  // textEdited fires for the user's own edits and not for setText, so the row goes into edit on a
  // keystroke and not when the editor is filled with the cell's value. The row is captured when
  // the editor is made, and the connection is tied to the line editor, so it ends with that
  // editor.
  if (auto *line = qobject_cast<QLineEdit *>(editor))
    QObject::connect(line, &QLineEdit::textEdited, line,
                     Guarded([typed = Typed, row = index.row()] { typed(row); }));
  return editor;
}

QSize TGridDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // The button is measured against a cell of unbounded width so the clamp in ButtonRect never
  // applies. The hint therefore grows by the full button width, which is what
  // resizeColumnsToContents in ResizeColumns then gives the column.
  if (HasButton(index.column()))
    size.rwidth() +=
        ButtonRect(QRect(0, 0, QWIDGETSIZE_MAX, size.height()), option.fontMetrics).width();
  return size;
}

void TGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const {
  if (!HasButton(index.column())) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The value beside the button, never under it.
  const QRect buttonRect = ButtonRect(option.rect, option.fontMetrics);
  QStyleOptionViewItem text = option;
  // setRight takes the last pixel, so the value's area ends one pixel before the button begins.
  text.rect.setRight(buttonRect.left() - 1);
  QStyledItemDelegate::paint(painter, text, index);
  QStyleOptionButton button;
  button.rect = buttonRect;
  button.text = QStringLiteral("...");
  button.state = QStyle::State_Enabled | QStyle::State_Raised;
  // The view's own style is used when the option names a widget, otherwise the application's
  // style, so the button matches the grid it sits in.
  const QWidget *widget = option.widget;
  (widget ? widget->style() : QApplication::style())
      ->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

bool TGridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                const QStyleOptionViewItem &option, const QModelIndex &index) {
  // The static_cast below is valid only because the event type has been checked to be one of these
  // three mouse events.
  const bool mouse = event->type() == QEvent::MouseButtonPress ||
                     event->type() == QEvent::MouseButtonRelease ||
                     event->type() == QEvent::MouseButtonDblClick;
  // Every mouse event over the button is reported handled, so the base delegate never acts on it.
  // Only the release leads to the click.
  if (mouse && HasButton(index.column()) &&
      ButtonRect(option.rect, option.fontMetrics)
          .contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
    // The editor's window opens once the click has been handled, outside
    // the view's own event handling.
    if (event->type() == QEvent::MouseButtonRelease)
      QMetaObject::invokeMethod(
          this,
          [clicked = ButtonClicked, index = QPersistentModelIndex(index)] {
            // The index is persistent and checked again when the queued call runs. If rows were
            // removed or the model reset in the meantime, the index is invalid and the click is
            // dropped.
            if (index.isValid())
              clicked(index);
          },
          Qt::QueuedConnection);
    return true;
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool TGridModel::canFetchMore(const QModelIndex &parent) const {
  // The source model is asked only once no statement is running.
  return !StatementRunning() && QIdentityProxyModel::canFetchMore(parent);
}

TSqlGrid::TSqlGrid(QWidget *parent, const TPgDataSet &data, std::function<void(int row)> typed,
                   std::function<void(const QModelIndex &)> buttonClicked)
    : QTableView(parent), FData(data) {
  setObjectName(QStringLiteral("grdData"));
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  horizontalHeader()->setSectionsMovable(true);
  // Rows are as high as the font's line plus 6 pixels; SetCellFont keeps the same rule when the
  // font changes.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setTabKeyNavigation(true);
  // The delegate is parented to the view, so the view deletes it. Its HasButton callback captures
  // this, so the delegate must not outlive the grid.
  setItemDelegate(new TGridDelegate(
      this, std::move(typed), [this](int column) { return HasButton(column); },
      std::move(buttonClicked)));
}

bool TSqlGrid::HasButton(int column) const {
  // With an inactive dataset or a column outside the field range there is no button, so the view
  // may ask before any fields exist.
  if (!FData.Active() || column < 0 || column >= FData.FieldCount())
    return false;
  const TCellEditorKind kind = CellEditorKind(FData.FieldType(column));
  // Only the Blob and Binary editor kinds, chosen from the field's type, carry a button.
  return kind == TCellEditorKind::Blob || kind == TCellEditorKind::Binary;
}

bool TSqlGrid::CellTyped() const {
  // Editors are looked for as direct children of the viewport, where the view places them. Hidden
  // ones are ignored. isModified is set by user edits and not by setText, so an editor that was
  // only filled with the cell's value does not count.
  for (auto *editor : viewport()->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly))
    if (editor->isVisible() && editor->isModified())
      return true;
  return false;
}

// This does what the view does when it ends an edit itself. commitData writes the editor's text to
// the model. closeEditor with RevertModelCache on a drop asks the model to revert its cache, so a
// dropped value does not stay.
void TSqlGrid::FinishEditor(bool commit) {
  QAbstractItemDelegate *delegate = itemDelegate();
  for (QWidget *editor :
       viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!editor->isVisible())
      continue;
    // commitData is emitted before closeEditor, while the editor still exists and holds the text
    // to be read.
    if (commit)
      emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, commit ? QAbstractItemDelegate::NoHint
                                              : QAbstractItemDelegate::RevertModelCache);
  }
}

void TSqlGrid::ResizeColumns() {
  // The contents set each column's width first. Only columns wider than MaxColumnWidth are cut
  // back; narrower ones keep their fitted width. model() is checked on each pass, so a view
  // without a model skips the loop.
  resizeColumnsToContents();
  for (int column = 0; model() && column < model()->columnCount(); ++column)
    if (columnWidth(column) > MaxColumnWidth)
      setColumnWidth(column, MaxColumnWidth);
}

void TSqlGrid::SetCellFont(const QFont &font) {
  setFont(font);
  // The new font's metrics are used, not fontMetrics(), so the row height follows the font just
  // set, with the same +6 as the constructor.
  verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
}
