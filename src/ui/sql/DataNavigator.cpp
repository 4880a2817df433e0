#include "ui/sql/DataNavigator.h"

#include "platform/core/Exception.h"
#include "platform/data/PgDataSet.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>

namespace {

// What the enable rules look at.
struct TNavState {
  bool Rows = false;    // open, with rows, nothing waiting, connected
  bool AtStart = false; // on the first row
  bool AtEnd = false;   // on the last row held, with no more to come
  bool Modify = false;  // open, editable, nothing waiting, connected
  bool Editing = false; // a row in edit or insert, nothing waiting
  bool Active = false;  // open, nothing waiting (the connection may be lost)
  bool Refresh = false; // running the statement again only reads, connected
};

// What a button does to the database, besides moving.
enum class TWrites {
  Nothing,
  PendingRow, // posts a row in edit first (a move, an insert, Post)
  Deletes,
};

using THost = TDataNavigator::THost;

} // namespace

struct TDataNavigator::TButton {
  const char *Name;
  const char *Hint;
  QStyle::StandardPixmap Icon;
  // Whether a cell editor's text goes into the row first (else it is dropped).
  bool KeepTyping;
  TWrites Writes;
  void (*Run)(TPgDataSet &data, const THost &host);
  bool (*Enabled)(const TNavState &state);
};

namespace {

const TDataNavigator::TButton Buttons[] = {
    {"nbFirst", "First record", QStyle::SP_MediaSkipBackward, true, TWrites::PendingRow,
     [](TPgDataSet &data, const THost &) { data.First(); },
     [](const TNavState &s) { return s.Rows && !s.AtStart; }},
    {"nbPrior", "Prior record", QStyle::SP_MediaSeekBackward, true, TWrites::PendingRow,
     [](TPgDataSet &data, const THost &) { data.Prior(); },
     [](const TNavState &s) { return s.Rows && !s.AtStart; }},
    {"nbNext", "Next record", QStyle::SP_MediaSeekForward, true, TWrites::PendingRow,
     [](TPgDataSet &data, const THost &) { data.Next(); },
     [](const TNavState &s) { return s.Rows && !s.AtEnd; }},
    {"nbLast", "Last record", QStyle::SP_MediaSkipForward, true, TWrites::PendingRow,
     [](TPgDataSet &data, const THost &) { data.Last(); },
     [](const TNavState &s) { return s.Rows && !s.AtEnd; }},
    {"nbInsert", "Insert record", QStyle::SP_FileDialogNewFolder, true, TWrites::PendingRow,
     [](TPgDataSet &data, const THost &) { data.Insert(); },
     [](const TNavState &s) { return s.Modify; }},
    {"nbDelete", "Delete record", QStyle::SP_TrashIcon, false, TWrites::Deletes,
     [](TPgDataSet &data, const THost &) {
       if (TMessages::ConfirmOkCancel(QString::fromLatin1(TDataNavigator::DeleteQuestion)))
         data.Delete();
     },
     [](const TNavState &s) { return s.Modify && s.Rows; }},
    {"nbEdit", "Edit record", QStyle::SP_FileDialogDetailedView, true, TWrites::Nothing,
     [](TPgDataSet &data, const THost &host) {
       data.Edit();
       host.EditCurrentCell();
     },
     [](const TNavState &s) { return s.Modify && s.Rows && !s.Editing; }},
    {"nbPost", "Post edit", QStyle::SP_DialogApplyButton, true, TWrites::PendingRow,
     [](TPgDataSet &data, const THost &host) {
       // The post's failure would only repeat what the lost connection's box
       // said: the question about the row is what the user can act on.
       if (host.Offline())
         host.PostOffline();
       else
         data.Post();
     },
     [](const TNavState &s) { return s.Editing; }},
    {"nbCancel", "Cancel edit", QStyle::SP_DialogCancelButton, false, TWrites::Nothing,
     [](TPgDataSet &data, const THost &) { data.Cancel(); },
     [](const TNavState &s) { return s.Editing; }},
    {"nbRefresh", "Refresh data", QStyle::SP_BrowserReload, true, TWrites::Nothing,
     [](TPgDataSet &data, const THost &host) {
       QElapsedTimer timer;
       timer.start();
       data.Refresh();
       if (host.Reread)
         host.Reread(double(timer.nsecsElapsed()) / 1e6);
     },
     [](const TNavState &s) { return s.Active && s.Refresh && !s.Editing; }},
};

// The style's icons may look alike enabled and disabled; a disabled button
// shows its icon faded and grey, so that what cannot be clicked is plain.
QPixmap Faded(const QPixmap &pixmap) {
  QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int grey = 128 + qGray(line[x]) / 2;
      line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 2 / 5);
    }
  }
  QPixmap faded = QPixmap::fromImage(image);
  faded.setDevicePixelRatio(pixmap.devicePixelRatio());
  return faded;
}

QIcon WithDisabledLook(const QIcon &icon, int extent) {
  QIcon result;
  for (const int size : {extent, extent * 2}) {
    const QPixmap normal = icon.pixmap(QSize(size, size));
    result.addPixmap(normal, QIcon::Normal);
    result.addPixmap(Faded(normal), QIcon::Disabled);
  }
  return result;
}

} // namespace

TDataNavigator::TDataNavigator(QWidget *parent, TPgDataSet &data, THost host)
    : QToolBar(parent), FData(data), FHost(std::move(host)) {
  setObjectName(QStringLiteral("dbnvgr1"));
  for (const TButton &spec : Buttons) {
    auto *button = Named(new QToolButton(this), spec.Name);
    button->setToolTip(QString::fromLatin1(spec.Hint));
    button->setIcon(WithDisabledLook(style()->standardIcon(spec.Icon), iconSize().width()));
    connect(button, &QToolButton::clicked, this, Guarded([this, &spec] { Click(spec); }));
    addWidget(button);
    FButtons.emplace_back(button, &spec);
  }
}

void TDataNavigator::Click(const TButton &button) {
  // A click that comes while a statement waits (queued before the buttons
  // were disabled) would act on a row whose post is still on its way.
  if (FHost.Waiting())
    return;
  FHost.FinishTyping(button.KeepTyping);
  const bool pending = Editing() && FData.Modified() && !FHost.Offline();
  const qint64 rows = FData.FetchedCount();
  bool wrote = false;
  try {
    button.Run(FData, FHost);
    wrote = (button.Writes == TWrites::PendingRow && pending && !Editing()) ||
            (button.Writes == TWrites::Deletes && FData.FetchedCount() < rows);
  } catch (const EQuenbyError &error) {
    FHost.ShowError(error);
  }
  if (wrote && FHost.Wrote)
    FHost.Wrote();
  FHost.AfterClick();
  UpdateButtons();
}

bool TDataNavigator::Editing() const {
  return FData.State() == TPgDataSet::dsEdit || FData.State() == TPgDataSet::dsInsert;
}

void TDataNavigator::UpdateButtons() {
  TNavState state;
  // Every button moves, fetches or posts, which the waiting statement's
  // connection would refuse.
  state.Active = FData.Active() && !FHost.Waiting();
  // Post and Cancel too: the post that waits has the row, and its answer
  // is still to come.
  state.Editing = state.Active && Editing();
  // Moves may fetch or post, and the rest writes or reads again: none of it
  // can reach a server that is gone.
  const bool online = state.Active && !FHost.Offline();
  state.Refresh = online && FData.CanRefresh();
  state.Modify = online && FData.CanModify();
  state.Rows = online && !FData.IsEmpty();
  state.AtStart = FData.RecNo() <= 0;
  state.AtEnd = FData.RecNo() >= FData.FetchedCount() - 1 && FData.NoMoreRows();
  for (const auto &[button, spec] : FButtons)
    button->setEnabled(spec->Enabled(state));
}
