#pragma once
// Statements sent one after another without waiting for each one's answer
// (libpq's pipeline mode), and their results read back in order at a sync
// point: a run of many short statements then pays one round trip per sync
// point instead of one per statement.
//
// Statements between two sync points form one implicit transaction unless they
// open their own with BEGIN. Once one fails, the server skips every later one
// up to the next sync point; inside an explicit transaction that transaction
// is then left aborted, and the caller rolls it back once the pipeline ends.
// While a pipeline is open its connection runs nothing else.
//
// A sync point may also be sent without waiting (SendSync) and its answers
// read later (Answers), so that the statements after it go out while the
// server still works on those before it, a durable commit's flush for one.

#include "platform/core/Exception.h"
#include "platform/data/FieldTypes.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgValue.h"

#include <QList>
#include <QString>

struct pg_conn;
struct pg_result;

// What became of one queued statement.
struct TPgPipelineResult {
  enum TState {
    Ran,     // it ran; in a transaction it still depends on the commit
    Failed,  // it failed: Message and SqlState say why
    Skipped, // an earlier failure before the same sync point skipped it
  };
  TState State = Skipped;
  QString CommandTag; // the server's tag, "INSERT 0 1", "COMMIT"...; empty unless Ran
  qint64 Rows = 0;    // rows it changed
  QString Message;
  QString SqlState;
  TErrorKind Kind = TErrorKind::General; // of a failure
};

class TPgPipeline : public TPgConnection::TFocus {
public:
  // Enters pipeline mode; the connection must be idle, outside any reader.
  explicit TPgPipeline(TPgConnection &connection);
  // Whatever is still queued is synced and its results dropped, so the
  // connection is ready for other statements again.
  ~TPgPipeline();
  TPgPipeline(const TPgPipeline &) = delete;
  TPgPipeline &operator=(const TPgPipeline &) = delete;

  // Queues one statement. Text LOBs travel as plain UTF-8 text, which suits
  // text, varchar, json and xml parameters; SendPrepared serves every type.
  void Send(const QString &sql, const QList<TPgValue> &params = {});
  // Queues the parsing of sql as the connection's unnamed statement, its
  // parameter types declared from params as TPgConnection::Describe declares
  // them (bytea for bytes, the rest left to the server).
  void Prepare(const QString &sql, const QList<TPgValue> &params);
  // Queues a run of the unnamed statement. baseTypes are its parameters' base
  // types as Describe gives them; they decide how text LOBs travel.
  void SendPrepared(const QList<TPgValue> &params, const QList<TPgOid> &baseTypes);
  // Queues a sync point and waits for the results of every statement queued
  // since the last one, in the order they were queued. A lost connection
  // fails the statements it left without an answer. The answers of earlier
  // sync points sent by SendSync stay for Answers.
  QList<TPgPipelineResult> Sync();
  // Sends a sync point (and everything queued before it) without waiting.
  void SendSync();
  // The results of the statements before the earliest sync point sent by
  // SendSync whose answers were not taken yet, waiting for them if need be;
  // empty when there is no such sync point.
  QList<TPgPipelineResult> Answers();
  // Sync points sent whose answers were not taken yet.
  int Unanswered() const { return int(FUnread.size() + FAnswered.size()); }
  // Statements queued since the last sync point.
  int Queued() const { return FQueued; }

private:
  // Nothing more may reach libpq through this pipeline.
  void Detach() override;
  void CheckOpen() const;
  void Sent(int ok);
  EQuenbyError SendError();
  void TakeInArrived();
  void ReadOne();
  void FileAnswers();
  void ReadEveryAnswer();
  TPgPipelineResult ResultOf(pg_result *raw) const;
  QList<TPgPipelineResult> PairedAfterLoss(const QList<TPgPipelineResult> &results,
                                           int expected) const;
  void Abandon() noexcept;

  pg_conn *FConn;
  int FQueued = 0;
  // Statements before each sync point sent whose results libpq still holds.
  QList<int> FUnread;
  // Results read from libpq, per sync point, not taken yet.
  QList<QList<TPgPipelineResult>> FAnswered;
  // The earliest unanswered sync point's results read so far.
  QList<TPgPipelineResult> FReading;
  bool FNullRead = false;
};
