/*
 * Holds what the LOB dialogs share. InitForm and the schema and preset handlers fill the schema
 * and table boxes from the dictionary, then call the derived cbTableChange to fill the field
 * lists. RunWith frames a run: it resets the monitor, disables the run controls, catches any
 * failure, restores the controls, performs a close asked for meanwhile, and rethrows unless the
 * connection was lost. done turns a close during a run into a stop request. DBObjectFactory and
 * Dictionary raise EQuenbyError when there is no database, so any list fill fails loudly instead
 * of showing empty lists.
 */
#include "ui/taskdialogs/LobRunForm.h"

#include "app/App.h"
#include "app/Log.h"
#include "app/Quenby.h"
#include "conversion/loop/IterativeConverter.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "platform/core/Exception.h"
#include "ui/frame/StatementWait.h"
#include "ui/taskdialogs/GUIProgressMonitor.h"
#include "ui/taskdialogs/ProgressConvertOutputer.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/MessageService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

TLobRunForm::TLobRunForm(QWidget *parent)
    : QDialog(parent), FOutputer(std::make_unique<TProgressConvertOutputer>()) {}

TLobRunForm::~TLobRunForm() = default;

TDBObjectFactory &TLobRunForm::DBObjectFactory() {
  TDBObjectFactory *factory = TQuenby::Instance().DBObjectFactory();
  if (!factory)
    throw EQuenbyError(QStringLiteral("There is no database to work on."));
  return *factory;
}

TDBDictionary &TLobRunForm::Dictionary() {
  TDBDictionary *dictionary = DBObjectFactory().GetDictionary();
  if (!dictionary)
    throw EQuenbyError(QStringLiteral("There is no database to work on."));
  return *dictionary;
}

void TLobRunForm::SetComboItems(QComboBox *combo, const QStringList &items, bool selectFirst) {
  // Blocking keeps the combo's change signals from reaching handlers while the list is rebuilt;
  // callers run cbTableChange themselves when it is needed.
  const QSignalBlocker blocker(combo);
  combo->clear();
  combo->addItems(items);
  // Index -1 leaves nothing selected, and an editable box shows empty text.
  combo->setCurrentIndex(selectFirst && !items.isEmpty() ? 0 : -1);
}

void TLobRunForm::ClearComboText(QComboBox *combo) {
  const QSignalBlocker blocker(combo);
  // An editable box can hold text that is not in its list, so its edit text is emptied; a plain
  // box just loses its selection.
  if (combo->isEditable())
    combo->setEditText(QString());
  else
    combo->setCurrentIndex(-1);
}

void TLobRunForm::InitForm() {
  TDBDictionary &dictionary = Dictionary();
  const QStringList schemas = dictionary.GetSchemas();
  const QString current = dictionary.GetCurrentSchema();
  SetComboItems(cbbSchema, schemas, false);
  SelectComboItem(cbbSchema, current);
  SetComboItems(cbTable, dictionary.GetTables(current), true);
  cbTableChange();
}

void TLobRunForm::cbbSchemaChange() {
  // The field box is emptied first: when the new schema has no tables, cbTableChange may return on
  // the empty table text, and a field of the old table would otherwise stay shown.
  ClearComboText(cbLobField);
  ReloadTables();
  cbTableChange();
}

void TLobRunForm::ReloadTables() {
  // The table text is read before SetComboItems clears it. Example: "ORDERS" stays selected when
  // the new schema lists "ORDERS"; otherwise the first table is selected, or none when the list is
  // empty.
  const QString table = cbTable->currentText();
  const QStringList tables = Dictionary().GetTables(cbbSchema->currentText());
  SetComboItems(cbTable, tables, false);
  if (tables.contains(table))
    SelectComboItem(cbTable, table);
  else if (!tables.isEmpty())
    cbTable->setCurrentIndex(0);
}

void TLobRunForm::SelectTable(const QString &schema, const QString &table) {
  // An empty schema, or an empty schema list, is ignored; a schema that is not listed gets index
  // -1, which leaves nothing selected and the table list unchanged.
  if (!schema.isEmpty() && cbbSchema->count() > 0) {
    const QSignalBlocker blocker(cbbSchema);
    cbbSchema->setCurrentIndex(cbbSchema->findText(schema));
    if (cbbSchema->currentIndex() >= 0) {
      ClearComboText(cbLobField);
      ReloadTables();
    }
  }
  if (!table.isEmpty() && cbTable->count() > 0) {
    // A table that is not listed gets index -1, so no table is selected.
    const QSignalBlocker blocker(cbTable);
    cbTable->setCurrentIndex(cbTable->findText(table));
  }
  // The field lists are reloaded even when neither preset applied.
  cbTableChange();
}

bool TLobRunForm::RunChecks(const std::vector<TCheck> &checks) {
  for (const TCheck &check : checks) {
    // Fails is called lazily, so checks after the first failure are never evaluated.
    if (check.Fails()) {
      TMessages::ShowMessage(check.Message);
      TrySetFocus(check.Focus);
      return false;
    }
  }
  return true;
}

QTabWidget *TLobRunForm::CreateOutputPages(const QString &logCaption) {
  // The tab pages are made without a parent; addTab gives them the tab widget as parent.
  pgcOutput = Named(new QTabWidget(this), "pgcOutput");
  auto *tsProgress = Named(new QWidget(), "tsProgress");
  auto *progressLayout = new QVBoxLayout(tsProgress);
  lblNotify = Named(new QLabel(tsProgress), "lblNotify");
  pbSave = Named(new QProgressBar(tsProgress), "pbSave");
  lblMessage = Named(new QLabel(tsProgress), "lblMessage");
  lblPercent = Named(new QLabel(tsProgress), "lblPercent");
  lblPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (QWidget *control : {static_cast<QWidget *>(lblNotify), static_cast<QWidget *>(pbSave),
                           static_cast<QWidget *>(lblMessage), static_cast<QWidget *>(lblPercent)})
    progressLayout->addWidget(control);
  progressLayout->addStretch();
  pgcOutput->addTab(tsProgress, QStringLiteral("Progress"));

  auto *tsOutput = Named(new QWidget(), "tsOutput");
  auto *outputLayout = new QVBoxLayout(tsOutput);
  memOutput = Named(new QPlainTextEdit(tsOutput), "memOutput");
  memOutput->setReadOnly(true);
  memOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  outputLayout->addWidget(memOutput);
  pgcOutput->addTab(tsOutput, logCaption);

  // The outputer writes into these controls, so this must run before any run uses Outputer.
  FOutputer->Setup(pbSave, lblMessage, lblNotify, lblPercent, memOutput);
  return pgcOutput;
}

bool TLobRunForm::PrepareUnlessStopped(const std::function<void()> &prepare) {
  // A failure is swallowed only when the stop count changed during prepare and the exception is a
  // cancellation; any other error, or a cancellation with no new Stop, goes on to the caller.
  const quint64 stops = StopsAsked();
  try {
    prepare();
    return true;
  } catch (const EQuenbyError &error) {
    if (StopsAsked() == stops || !TIterativeConverter::IsCancelled(std::current_exception()))
      throw;
    TLog::Global().Info(error.Message());
    return false;
  }
}

void TLobRunForm::SetRunControls(QList<QWidget *> disabledWhileRunning, QPushButton *stopButton) {
  DisabledWhileRunning = std::move(disabledWhileRunning);
  StopButton = stopButton;
  StopButton->setEnabled(false);
}

void TLobRunForm::RunWith(const std::function<void()> &body) {
  // A click that arrives while a running run lets events through is ignored, so a second run
  // cannot nest inside the first.
  if (FRunning)
    return;
  // A close asked for during an earlier run does not carry over to this one.
  CloseRequested = false;
  Outputer().Monitor().Reset();
  SetRunning(true);
  // The failure is held rather than left to propagate, so the controls are restored and a pending
  // close happens on every path.
  std::exception_ptr failure;
  try {
    body();
  } catch (...) {
    failure = std::current_exception();
  }
  SetRunning(false);
  // A run that a failure ended does not look finished.
  if (failure)
    Outputer().ShowErrorLine();
  // FRunning is false by now, so done goes on to CloseQuery and really closes.
  if (CloseRequested)
    close();
  // A lost connection is not rethrown; any other failure reaches the caller after the dialog is
  // back in its idle state.
  if (failure && !ShownAsLost(failure))
    std::rethrow_exception(failure);
}

bool TLobRunForm::ShownAsLost(const std::exception_ptr &failure) {
  try {
    // Rethrowing lets the catch clauses sort the failure by its type.
    std::rethrow_exception(failure);
  } catch (const EQuenbyError &error) {
    // The main window tells the loss in its one box once this dialog is
    // closed; the run's log ends with it already, and it is no report.
    return error.Kind() == TErrorKind::ConnectionLost;
  } catch (...) {
    return false;
  }
}

void TLobRunForm::SetRunning(bool running) {
  FRunning = running;
  for (QWidget *control : DisabledWhileRunning)
    control->setEnabled(!running);
  // StopButton comes from SetRunControls, which must be called before the first run.
  StopButton->setEnabled(running);
}

void TLobRunForm::done(int result) {
  // The close is remembered and performed by RunWith once the run has ended.
  if (FRunning) {
    CloseRequested = true;
    StopRun();
    return;
  }
  TApp::Guard([this] { CloseQuery(); });
  QDialog::done(result);
}

QGridLayout *TLobRunForm::NewSettingsGrid() {
  // The panel is parented to the dialog; callers reach it through the grid's parentWidget.
  auto *grid = new QGridLayout(Named(new QWidget(this), "pnlSettings"));
  grid->setContentsMargins(0, 0, 0, 0);
  return grid;
}
