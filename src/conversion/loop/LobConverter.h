#pragma once
// What the three LOB conversions (export, import, merge) share: the program's
// one database connection, the forward-only reader of the run's statement,
// the bytes of one LOB value, a position kept by the subclass, and the task
// whose settings drive the run.

#include "conversion/loop/IterativeConverter.h"

#include <QByteArray>
#include <memory>

class TDBConnection;
class TPgReader;
class TTaskSession;

class TLobConverter : public TIterativeConverter {
public:
  // connection is borrowed and must outlive the converter; none means the
  // connection of the application's database object factory, which must exist.
  explicit TLobConverter(TDBConnection *connection = nullptr);
  ~TLobConverter() override;

  TDBConnection &Connection() const { return *FConnection; }

  // Also cancels the run's statement while it waits in the window's event
  // loop (a count or a first row that takes long), so the run ends at once.
  void Stop() override;

protected:
  // Ends the reader, so the connection can run other statements, and lets go
  // of the last LOB value. Subclasses that override Close call it.
  void Close() override;
  // Whether Stop may cancel the statement waiting now.
  virtual bool StopMayCancel() const { return true; }

  // In a windowed run, writes the task's settings to "recent." + its
  // extension in the configuration folder, logging what was written. Nothing
  // reads that copy, so one that cannot be written is logged and never ends
  // the run.
  void SaveRecentSessionCopy();

  // The LOB value of one record.
  QByteArray Buffer;
  // The one statement of the run, read one row at a time; none between runs.
  std::unique_ptr<TPgReader> Query;
  // Kept by the subclass: rows moved past, or the index of the current file
  // (-1 before the first).
  qint64 Position = 0;
  // Borrowed; none for a run without a task (the merger).
  TTaskSession *Session = nullptr;

private:
  TDBConnection *FConnection;
};
