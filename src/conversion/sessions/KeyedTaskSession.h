#pragma once
// The part of a task kind that its key table decides: saving, reading and
// comparing the section walk S::Keys(), and a new session is one of the same
// kind. S derives from TKeyedTaskSession<S> and gives Keys(), DescribeSource()
// and DescribeTarget(). The members are defined in TaskSessionKeys.h, which the
// kind's source file includes and instantiates.

#include "conversion/sessions/TaskSession.h"

template <class S> class TKeyedTaskSession : public TTaskSession {
public:
  void SaveToIni(const QString &fileName) const override;
  bool SameAs(const TTaskSession &other) const override;
  std::unique_ptr<TTaskSession> CreateSame() const override;
  // DescribeSource and DescribeTarget on two lines.
  QString DescribeContent() const override;

protected:
  using TTaskSession::TTaskSession;

  void ReadFromIni(const TIniFile &ini) override;
  bool StoresAs(const TTaskSession &loaded) const override;

private:
  const S &Self() const { return static_cast<const S &>(*this); }
  const S *SameKind(const TTaskSession &other) const;
};
