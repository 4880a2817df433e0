#include "ui/sql/DataNavigator.h"

#include "platform/core/Exception.h"
#include "platform/data/PgDataSet.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QStyle>
#include <QToolButton>

namespace {

// What the enable rules look at.
struct TNavState {
  bool Rows = false;    // open, with rows, nothing waiting
  bool AtStart = false; // on the first row
  bool AtEnd = false;   // on the last row, with no more to fetch
  bool Modify = false;  // open, editable, nothing waiting
  bool Editing = false; // a row in edit or insert
  bool Active = false;  // open, nothing waiting
};

using THost = TDataNavigator::THost;

} // namespace

struct TDataNavigator::TButton {
  const char *Name;
  const char *Hint;
  QStyle::StandardPixmap Icon;
  // Whether a cell editor's text goes into the row first (else it is dropped).
  bool KeepTyping;
  void (*Run)(TPgDataSet &data, const THost &host);
  bool (*Enabled)(const TNavState &state);
};

namespace {

const TDataNavigator::TButton Buttons[] = {
    {"nbFirst", "First record", QStyle::SP_MediaSkipBackward, true,
     [](TPgDataSet &data, const THost &) { data.First(); },
     [](const TNavState &s) { return s.Rows && !s.AtStart; }},
    {"nbPrior", "Prior record", QStyle::SP_MediaSeekBackward, true,
     [](TPgDataSet &data, const THost &) { data.Prior(); },
     [](const TNavState &s) { return s.Rows && !s.AtStart; }},
    {"nbNext", "Next record", QStyle::SP_MediaSeekForward, true,
     [](TPgDataSet &data, const THost &) { data.Next(); },
     [](const TNavState &s) { return s.Rows && !s.AtEnd; }},
    {"nbLast", "Last record", QStyle::SP_MediaSkipForward, true,
     [](TPgDataSet &data, const THost &) { data.Last(); },
     [](const TNavState &s) { return s.Rows && !s.AtEnd; }},
    {"nbInsert", "Insert record", QStyle::SP_FileDialogNewFolder, true,
     [](TPgDataSet &data, const THost &) { data.Insert(); },
     [](const TNavState &s) { return s.Modify; }},
    {"nbDelete", "Delete record", QStyle::SP_TrashIcon, false,
     [](TPgDataSet &data, const THost &) {
       if (TMessages::ConfirmOkCancel(QString::fromLatin1(TDataNavigator::DeleteQuestion)))
         data.Delete();
     },
     [](const TNavState &s) { return s.Modify && s.Rows; }},
    {"nbEdit", "Edit record", QStyle::SP_FileDialogDetailedView, true,
     [](TPgDataSet &data, const THost &host) {
       data.Edit();
       host.EditCurrentCell();
     },
     [](const TNavState &s) { return s.Modify && s.Rows && !s.Editing; }},
    {"nbPost", "Post edit", QStyle::SP_DialogApplyButton, true,
     [](TPgDataSet &data, const THost &) { data.Post(); },
     [](const TNavState &s) { return s.Editing; }},
    {"nbCancel", "Cancel edit", QStyle::SP_DialogCancelButton, false,
     [](TPgDataSet &data, const THost &) { data.Cancel(); },
     [](const TNavState &s) { return s.Editing; }},
    {"nbRefresh", "Refresh data", QStyle::SP_BrowserReload, true,
     [](TPgDataSet &data, const THost &) { data.Refresh(); },
     [](const TNavState &s) { return s.Active && !s.Editing; }},
};

} // namespace

TDataNavigator::TDataNavigator(QWidget *parent, TPgDataSet &data, THost host)
    : QToolBar(parent), FData(data), FHost(std::move(host)) {
  setObjectName(QStringLiteral("dbnvgr1"));
  for (const TButton &spec : Buttons) {
    auto *button = Named(new QToolButton(this), spec.Name);
    button->setToolTip(QString::fromLatin1(spec.Hint));
    button->setIcon(style()->standardIcon(spec.Icon));
    connect(button, &QToolButton::clicked, this, Guarded([this, &spec] { Click(spec); }));
    addWidget(button);
    FButtons.emplace_back(button, &spec);
  }
}

void TDataNavigator::Click(const TButton &button) {
  FHost.FinishTyping(button.KeepTyping);
  try {
    button.Run(FData, FHost);
  } catch (const EQuenbyError &error) {
    FHost.ShowError(error.Message());
  }
  FHost.AfterClick();
  UpdateButtons();
}

void TDataNavigator::UpdateButtons() {
  TNavState state;
  // Every button moves, fetches or posts, which the waiting statement's
  // connection would refuse.
  state.Active = FData.Active() && !FHost.Waiting();
  state.Editing = FData.State() == TPgDataSet::dsEdit || FData.State() == TPgDataSet::dsInsert;
  state.Modify = state.Active && FData.CanModify();
  state.Rows = state.Active && !FData.IsEmpty();
  state.AtStart = FData.RecNo() <= 0;
  state.AtEnd = FData.RecNo() >= FData.FetchedCount() - 1 && FData.AllFetched();
  for (const auto &[button, spec] : FButtons)
    button->setEnabled(spec->Enabled(state));
}
