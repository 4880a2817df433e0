#pragma once
// A page of the field editor: shows the current field value in one way and
// loads it from a file, saves it to one and, where the page allows, writes
// edits back into the field. Every page is read-only while its link is: then
// loading, applying and loading from a file change nothing.

#include "ui/viewers/FieldDataLink.h"

#include <QAction>
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

class TDBViewForm : public QWidget {
  Q_OBJECT

public:
  explicit TDBViewForm(QWidget *parent = nullptr);

  // The tab's caption.
  virtual QString Caption() const = 0;
  virtual QString GetFileFilter() const;
  virtual bool IsModified() const { return FModified; }
  // Writes the page's edits into the field (entering edit state).
  virtual void ApplyToField() {}
  virtual void LoadFromDataLink(TFieldDataLink *link);
  virtual void ClearView() {}
  virtual void SaveToFile() { SaveBlobToFile(); }
  virtual void LoadFromFile() { LoadBlobFromFile(); }
  virtual void ChangeFont() {}

  // ApplyToField when the page holds edits and the field can take them.
  void SaveIfModified();
  TFieldDataLink *DataLink() const { return FDataLink; }
  bool ReadOnly() const { return !FDataLink || FDataLink->ReadOnly(); }

  // The search actions the edit form binds to its Search items; none unless
  // the page sets them.
  QAction *FindAction() const { return FFindAction; }
  QAction *FindNextAction() const { return FFindNextAction; }
  QAction *ReplaceAction() const { return FReplaceAction; }

protected:
  void SetModified(bool modified) { FModified = modified; }
  void SetSearchActions(QAction *find, QAction *findNext, QAction *replace);

  // The file the user picks to save to or load from; empty when cancelled.
  QString ChooseSaveFile() const;
  QString ChooseOpenFile() const;
  // Writes the bytes to the file, then tells the user it was saved; a failed
  // write raises its error and tells nothing else.
  static void WriteFileAndTell(const QString &fileName, const QByteArray &bytes);
  static QByteArray ReadFile(const QString &fileName);

  // The hidden band above a page's view that says why the page is read-only.
  QLabel *NewReadOnlyReason();
  // The band shows why the value was not read, whole (the status bar cuts a
  // long reason off); hidden for a value that was.
  void ShowNotRead(QLabel *band) const;

  void SaveBlobToFile();
  // The file becomes the field's value: a bytea value its bytes exactly, a
  // text column its text as an import stores it; false when nothing was
  // loaded (read-only, or the user cancelled).
  bool LoadBlobFromFile();
  QByteArray FieldBytesOfFile(const QString &fileName) const;

private:
  QPointer<TFieldDataLink> FDataLink;
  bool FModified = false;
  QAction *FFindAction = nullptr;
  QAction *FFindNextAction = nullptr;
  QAction *FReplaceAction = nullptr;
};
