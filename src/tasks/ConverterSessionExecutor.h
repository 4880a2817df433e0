#pragma once
// What the export and the import executors share: an executor that owns one
// converter, hands it the session of its kind and runs it. A kind supplies its
// names and how its converter takes the session.

#include "conversion/loop/ConvertStatus.h"
#include "platform/core/Exception.h"
#include "tasks/SessionExecutor.h"

#include <memory>

template <class TConverter, class TSession>
class TConverterSessionExecutor : public TSessionExecutor {
public:
  explicit TConverterSessionExecutor(std::unique_ptr<TConverter> converter)
      : FConverter(std::move(converter)) {}

  // The session must be of the executor's kind.
  bool Execute() override {
    auto *session = dynamic_cast<TSession *>(Session());
    if (!session)
      throw EQuenbyError(ExecutorName() + QStringLiteral(" needs ") + SessionKind() +
                         QStringLiteral(" session."));
    BindSession(*FConverter, session);
    return RunConverter(*FConverter, ExecutorName(), ReportText());
  }
  void StopExecution() override { FConverter->Stop(); }
  const TConvertStatus *Status() const override { return &FConverter->Status(); }

  TConverter &Converter() const { return *FConverter; }

protected:
  virtual QString ExecutorName() const = 0;
  // "an export", "an import".
  virtual QString SessionKind() const = 0;
  virtual QString ReportText() const = 0;
  virtual void BindSession(TConverter &converter, TSession *session) const = 0;

private:
  std::unique_ptr<TConverter> FConverter;
};
