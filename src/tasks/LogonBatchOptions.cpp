/*
 * Prepares a batch run that logs on by itself. Validate checks each logon but for its password,
 * then runs the base checks. Generate writes both logons into the task file before the base writes
 * the batch file. Notes says where the unattended run will find any password not kept. A tunnelled
 * logon gets only the tunnel notes, and a direct one a single password note.
 */
#include "tasks/LogonBatchOptions.h"

#include "db/LogonOption.h"
#include "db/PostgresDBLogonOption.h"

namespace {

// An absent option counts as kept, so Notes speaks only of options that exist. Kept means "save"
// is ticked and the password is non-empty.
bool PasswordKept(const TLogonOption *option) {
  return !option || (option->SavePassword && !option->Password.isEmpty());
}

// A logon through the SSH tunnel needs two passwords, and neither comes
// from where a direct logon's would.
QStringList TunnelNotes(const TDBLogonOption &option) {
  QStringList notes;
  const TSSHConnectionOption &ssh = option.SSHOption;
  // A ticked "save" with an empty SSH password still gets the note.
  if (!ssh.SSHSavePassword || ssh.SSHPassword.isEmpty())
    notes << QStringLiteral(
        "The SSH password is not saved with the logon, and the batch run cannot open the SSH "
        "tunnel without it: the run takes the SSH password only from the task file (not from "
        "~/.pgpass, PGPASSWORD or an argument). Log on again with \"Save Password\" ticked on "
        "the SSH page, then make the batch file again.");
  if (PasswordKept(&option))
    return notes;
  const auto *pg = dynamic_cast<const TPostgresDBLogonOption *>(&option);
  const QString server = pg ? pg->Server : QString();
  const QString port = pg ? pg->Port : QString();
  const QString user = pg ? pg->Username : QString();
  // An empty database falls back to the user name: user "dba" on port 5432 gives the line
  // server:5432:dba:dba:<password>. A logon that is not PostgreSQL leaves every field empty.
  const QString database = pg && !pg->Database.isEmpty() ? pg->Database : user;
  notes << QStringLiteral("The database password is not saved with the logon: the batch run "
                          "takes it from the PGPASSWORD environment variable, or from the line "
                          "%1:%2:%3:%4:<password> of your ~/.pgpass file (or of the file "
                          "PGPASSFILE names), for the server and port of the logon, not the "
                          "tunnel's.")
               .arg(server, port, database, user);
  return notes;
}

} // namespace

// A logon without a password (one from ~/.pgpass or PGPASSWORD) still makes a
// batch file: its run looks there too, and the notes say so.
bool TLogonBatchOptions::Validate() {
  // The first failing option's message is kept, and the base checks are then skipped.
  for (TLogonOption *option : {SourceOption, TargetOption}) {
    if (option && !option->ValidateWithoutPassword()) {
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
  // Without any logon, the notes are empty.
  if (!SourceOption && !TargetOption)
    return notes;
  notes << QStringLiteral("The task file %1 now holds the logon; it is readable by you only.")
               .arg(SessionFile);
  // In this program both sections hold the same logon.
  const auto *db = dynamic_cast<const TDBLogonOption *>(SourceOption ? SourceOption : TargetOption);
  // The tunnel notes already cover the database password, so the plain password note below is
  // skipped.
  if (db && db->UseSSH)
    return notes + TunnelNotes(*db);
  if (!PasswordKept(SourceOption) || !PasswordKept(TargetOption))
    notes << QStringLiteral(
        "The password is not saved with the logon: the batch run takes it from your "
        "~/.pgpass file or the PGPASSWORD environment variable.");
  return notes;
}
