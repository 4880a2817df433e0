/*
 * Shows a field's value as plain text in a QPlainTextEdit. A TTextLineEnds object turns the
 * value's bytes into the document and back again, so the value's own line ends survive editing.
 * The constructor applies the font kept in the "Font" setting and builds the Find, Find Next and
 * Replace actions; ChangeFont stores a newly chosen font in that same setting. The find dialog and
 * the replace dialog are each made on first use and then kept. FLastDialog points to whichever was
 * shown last, and FindNext, ReplaceOne, ReplaceAll and SearchFlags read its text and options, so
 * FLastDialog must be set before any of them runs.
 */
#include "ui/viewers/MemoDBViewForm.h"

#include "app/Settings.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/FontDialogs.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"
#include "ui/viewers/FindDialog.h"
#include "ui/viewers/FontText.h"
#include "ui/viewers/TextLineEnds.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

TMemoDBViewForm::TMemoDBViewForm(QWidget *parent) : TTextDBViewForm(parent) {
  FMemo = Named(new QPlainTextEdit(this), "DBMemo");
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // FLineEnds is attached to the memo's document from construction onward, so it records every
  // paragraph break the user types.
  FLineEnds = new TTextLineEnds(FMemo->document(), this);
  SetEditor(FMemo);

  const QString stored = ReadAppSetting(QStringLiteral("Font"));
  if (!stored.isEmpty()) {
    QFont font = FMemo->font();
    QColor color;
    // If the stored text is malformed, the memo keeps its own font from the point where parsing
    // fails. An invalid colour leaves the palette's text colour unchanged, because ApplyFont only
    // sets a valid one.
    StringToFont(stored, font, color);
    ApplyFont(font, color);
  }

  auto *find = Named(new QAction("&Find...", this), "SearchFind1");
  find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  auto *findNext = Named(new QAction("Find &Next", this), "SearchFindNext1");
  findNext->setShortcut(QKeySequence(Qt::Key_F3));
  auto *replace = Named(new QAction("&Replace", this), "SearchReplace1");
  connect(find, &QAction::triggered, this, Guarded([this] { ShowFindDialog(false); }));
  connect(findNext, &QAction::triggered, this, Guarded([this] {
            // F3 searches again for the last dialog's text. If no dialog has been shown yet, or
            // its text is empty, F3 opens the Find dialog instead.
            if (FLastDialog && !FLastDialog->FindText().isEmpty())
              FindNext();
            else
              ShowFindDialog(false);
          }));
  connect(replace, &QAction::triggered, this, Guarded([this] { ShowFindDialog(true); }));
  SetSearchActions(find, findNext, replace);
}

QString TMemoDBViewForm::GetFileFilter() const {
  return QStringLiteral("Text file (*.txt)|*.txt|All (*.*)|*.*");
}

void TMemoDBViewForm::LoadFromDataLink(TFieldDataLink *link) {
  TTextDBViewForm::LoadFromDataLink(link);
  // The Replace dialog outlives the value it was opened for, so its replace controls must follow
  // whether the newly loaded value is editable.
  if (FReplaceDialog)
    FReplaceDialog->SetReplaceEnabled(Editable());
}

QString TMemoDBViewForm::LoadEditor(const QByteArray &value) {
  const QString reason = FLineEnds->Load(value);
  // Loading a value is not an edit. The undo history and the modified flag are reset, so
  // IsModified stays false until the user types.
  FMemo->moveCursor(QTextCursor::Start);
  FMemo->document()->clearUndoRedoStacks();
  FMemo->document()->setModified(false);
  return reason;
}

QByteArray TMemoDBViewForm::EditorBytes() const {
  return FLineEnds->Bytes();
}

void TMemoDBViewForm::SetEditorReadOnly(bool readOnly) {
  FMemo->setReadOnly(readOnly);
}

bool TMemoDBViewForm::EditorModified() const {
  return FMemo->document()->isModified();
}

void TMemoDBViewForm::ClearEditorModified() {
  FMemo->document()->setModified(false);
}

void TMemoDBViewForm::ClearEditor() {
  FMemo->clear();
}

void TMemoDBViewForm::SaveToFile() {
  if (!DataLink() || DataLink()->ReadFailure())
    return;
  const QString fileName = ChooseSaveFile();
  if (fileName.isEmpty())
    return;
  // What the user sees; the stored bytes themselves when nothing was typed.
  WriteFileAndTell(fileName,
                   FMemo->document()->isModified() ? FLineEnds->Bytes() : DataLink()->Bytes());
}

void TMemoDBViewForm::LoadFromFile() {
  // Loads the file's bytes into the field, then reloads the page from the field, so the memo shows
  // exactly what the field now holds.
  if (LoadBlobFromFile())
    LoadFromDataLink(DataLink());
}

void TMemoDBViewForm::ChangeFont() {
  const std::optional<QFont> font = TFontDialogs::Choose(FMemo->font());
  if (!font)
    return;
  // Only the font changes here. The colour read at startup is kept and is stored again together
  // with the new font.
  ApplyFont(*font, FColor);
  WriteAppSetting(QStringLiteral("Font"), FontToString(*font, FColor));
}

void TMemoDBViewForm::ApplyFont(const QFont &font, const QColor &color) {
  FMemo->setFont(font);
  FColor = color;
  if (color.isValid()) {
    QPalette palette = FMemo->palette();
    palette.setColor(QPalette::Text, color);
    FMemo->setPalette(palette);
  }
}

void TMemoDBViewForm::ShowFindDialog(bool replace) {
  // This is a reference to the member itself, so a dialog created here is stored in FReplaceDialog
  // or FFindDialog.
  TFindDialog *&dialog = replace ? FReplaceDialog : FFindDialog;
  if (!dialog) {
    dialog = new TFindDialog(this, replace);
    connect(dialog, &TFindDialog::FindNext, this, Guarded([this] { FindNext(); }));
    connect(dialog, &TFindDialog::Replace, this, Guarded([this] { ReplaceOne(); }));
    connect(dialog, &TFindDialog::ReplaceAll, this, Guarded([this] { ReplaceAll(); }));
  }
  dialog->SetReplaceEnabled(Editable());
  const QString selected = FMemo->textCursor().selectedText();
  // A selection that spans lines is not used as the search text, because selectedText marks each
  // line break with U+2029. In that case, the text of the other dialog carries over if that dialog
  // was the one shown last.
  if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
    dialog->SetFindText(selected);
  else if (FLastDialog && FLastDialog != dialog)
    dialog->SetFindText(FLastDialog->FindText());
  FLastDialog = dialog;
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

QTextDocument::FindFlags TMemoDBViewForm::SearchFlags() const {
  QTextDocument::FindFlags flags;
  // Precondition: FLastDialog must be non-null. Every caller checks this before searching.
  if (FLastDialog->MatchCase())
    flags |= QTextDocument::FindCaseSensitively;
  if (FLastDialog->WholeWord())
    flags |= QTextDocument::FindWholeWords;
  return flags;
}

bool TMemoDBViewForm::FindNext() {
  if (!FLastDialog || FLastDialog->FindText().isEmpty())
    return false;
  // The search runs forward from the cursor and selects the match. It does not wrap around, so a
  // match that lies only before the cursor is reported as not found.
  if (FMemo->find(FLastDialog->FindText(), SearchFlags()))
    return true;
  TellNotFound();
  return false;
}

void TMemoDBViewForm::TellNotFound() const {
  TMessages::ShowMessage(
      QStringLiteral("Search string '%1' not found.").arg(FLastDialog->FindText()));
}

void TMemoDBViewForm::ReplaceOne() {
  if (!Editable() || !FLastDialog || FLastDialog->FindText().isEmpty())
    return;
  const Qt::CaseSensitivity sensitivity =
      FLastDialog->MatchCase() ? Qt::CaseSensitive : Qt::CaseInsensitive;
  QTextCursor cursor = FMemo->textCursor();
  // The match the last Find Next selected is replaced, then the next one is
  // selected for the following click.
  if (cursor.hasSelection() &&
      cursor.selectedText().compare(FLastDialog->FindText(), sensitivity) == 0) {
    cursor.insertText(FLastDialog->ReplaceText());
    FMemo->setTextCursor(cursor);
  }
  FindNext();
}

void TMemoDBViewForm::ReplaceAll() {
  if (!Editable() || !FLastDialog || FLastDialog->FindText().isEmpty())
    return;
  QTextDocument *document = FMemo->document();
  QTextCursor edit(document);
  // All replacements are grouped in one edit block, so a single undo reverts every one of them.
  edit.beginEditBlock();
  int replaced = 0;
  QTextCursor found = document->find(FLastDialog->FindText(), 0, SearchFlags());
  while (!found.isNull()) {
    found.insertText(FLastDialog->ReplaceText());
    ++replaced;
    // After insertText, found holds no selection and sits at the end of the inserted text, so the
    // search resumes after it. For example, replacing "a" with "aa" in "a a" gives "aa aa" with
    // replaced equal to 2.
    found = document->find(FLastDialog->FindText(), found, SearchFlags());
  }
  edit.endEditBlock();
  if (replaced == 0)
    TellNotFound();
}
