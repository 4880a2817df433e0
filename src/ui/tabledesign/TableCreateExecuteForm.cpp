#include "ui/tabledesign/TableCreateExecuteForm.h"

#include "db/TableCreator.h"
#include "platform/core/Exception.h"
#include "platform/data/PgActivity.h"
#include "ui/sql/SqlEditor.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/Hourglass.h"
#include "ui/toolkit/SlotGuard.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

TTableCreateExecuteForm::TTableCreateExecuteForm(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TableCreateExecuteForm"));
  setWindowTitle(QStringLiteral("Execute SQL"));
  resize(640, 420);
  edtSql = NewSqlEditor(this, QStringLiteral("edtSql"), false);
  BitBtn1 = Named(new QPushButton(QStringLiteral("Execute"), this), QStringLiteral("BitBtn1"));
  BitBtn2 = Named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("BitBtn2"));
  BitBtn1->setDefault(true);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(edtSql);
  layout->addLayout(buttons);

  connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
  connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
}

void TTableCreateExecuteForm::Execute() {
  if (!TableCreator)
    throw EQuenbyError(QStringLiteral("The execute window has no table creator."));
  // An outcome belongs to one showing: closing this one by its close box must
  // not report how the last one ended.
  FExecuteResult.clear();
  TableCreator->BuildStatements();
  edtSql->setText(TableCreator->GetScriptText());
  exec();
}

// What runs is the editor's text, with the user's edits. A failing statement
// raises; the window stays open so the script can be mended or given up.
void TTableCreateExecuteForm::BitBtn1Click() {
  bool created = false;
  {
    const THourglass wait;
    struct TRun {
      TTableCreateExecuteForm &Form;
      explicit TRun(TTableCreateExecuteForm &form) : Form(form) { Set(true); }
      ~TRun() { Set(false); }
      void Set(bool running) {
        Form.FRunning = running;
        Form.BitBtn1->setEnabled(!running);
        Form.BitBtn2->setEnabled(!running);
      }
    } run(*this);
    created = TableCreator->ExecuteSql(edtSql->text());
  }
  if (created) {
    FExecuteResult = QStringLiteral("created");
    accept();
  } else {
    FExecuteResult = QStringLiteral("failed");
  }
}

void TTableCreateExecuteForm::reject() {
  // The script's statement waits further down the stack: it is stopped, and
  // the window stays so that its failure can be seen.
  if (FRunning) {
    TPgActivity::Instance().StopAll();
    return;
  }
  QDialog::reject();
}

void TTableCreateExecuteForm::BitBtn2Click() {
  FExecuteResult = QStringLiteral("canceled");
  reject();
}
