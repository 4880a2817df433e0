#include "tasks/LogonBatchOptions.h"

#include "db/LogonOption.h"

namespace {

bool PasswordKept(const TLogonOption *option) {
  return !option || (option->SavePassword && !option->Password.isEmpty());
}

} // namespace

bool TLogonBatchOptions::Validate() {
  for (TLogonOption *option : {SourceOption, TargetOption}) {
    if (option && !option->Validate()) {
      ErrorMessage = option->ErrorMessage;
      return false;
    }
  }
  return TBatchOptions::Validate();
}

void TLogonBatchOptions::Generate() {
  WriteLogonSections();
  TBatchOptions::Generate();
}

void TLogonBatchOptions::WriteLogonSections() {
  if (SourceOption)
    SourceOption->SaveToIni(SessionFile, QStringLiteral("SourceDB"));
  if (TargetOption)
    TargetOption->SaveToIni(SessionFile, QStringLiteral("TargetDB"));
}

QStringList TLogonBatchOptions::Notes() const {
  QStringList notes;
  if (!SourceOption && !TargetOption)
    return notes;
  notes << QStringLiteral("The task file %1 now holds the logon; it is readable by you only.")
               .arg(SessionFile);
  if (!PasswordKept(SourceOption) || !PasswordKept(TargetOption))
    notes << QStringLiteral(
        "The password is not saved with the logon: the batch run takes it from your "
        "~/.pgpass file or the PGPASSWORD environment variable.");
  return notes;
}
