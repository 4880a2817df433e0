/*
 * Lays out the inner edit and the browse button and turns both ways of entering a name into one
 * Edited signal: typing is reported when editing ends with a changed text, and a browse when
 * Choose returns a name. SetText changes the text without any report.
 */
#include "ui/toolkit/BrowseEdit.h"

#include "ui/toolkit/SlotGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSignalBlocker>

TBrowseEdit::TBrowseEdit(QWidget *parent)
    : QWidget(parent), FEdit(new QLineEdit(this)), FButton(new QToolButton(this)) {
  FEdit->setObjectName(QStringLiteral("Edit"));
  FButton->setObjectName(QStringLiteral("BrowseButton"));
  FButton->setText(QStringLiteral("..."));
  FButton->setFocusPolicy(Qt::TabFocus);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(FEdit, 1);
  layout->addWidget(FButton);
  setFocusProxy(FEdit);
  connect(FEdit, &QLineEdit::editingFinished, this, [this] {
    // editingFinished also fires on focus loss without changes; the modified flag limits Edited to
    // real changes and is cleared so each one is reported once.
    if (FEdit->isModified()) {
      FEdit->setModified(false);
      emit Edited(FEdit->text());
    }
  });
  connect(FButton, &QToolButton::clicked, this, Guarded([this] { Browse(); }));
}

// The inner edit outlives this part of the object: the focus it loses while
// the children are destroyed must not report an edit of a half-destroyed one.
TBrowseEdit::~TBrowseEdit() {
  disconnect(FEdit, nullptr, this, nullptr);
}

void TBrowseEdit::SetText(const QString &text) {
  const QSignalBlocker blocker(this);
  FEdit->setText(text);
  // Cleared so a later editingFinished does not report text set by code.
  FEdit->setModified(false);
}

bool TBrowseEdit::Browse() {
  const QString chosen = Choose();
  if (chosen.isEmpty())
    return false;
  SetText(QDir::toNativeSeparators(chosen));
  // SetText blocks the signal, so the browse result is reported here.
  emit Edited(FEdit->text());
  return true;
}

QString TBrowseEdit::StartFolder() const {
  if (!FInitialDir.isEmpty())
    return FInitialDir;
  const QString text = FEdit->text().trimmed();
  if (text.isEmpty())
    return QString();
  const QFileInfo info(text);
  // "/tmp/a.txt" gives "/tmp"; an existing folder is used as it is.
  return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}
