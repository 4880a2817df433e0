#pragma once
// The settings needed to log on to one database, as they move between INI
// sections (logon-option files, the "SourceDB"/"TargetDB" sections of task
// files), command-line arguments, the connection and the logon dialog. This
// base holds the password and how it is stored.

#include <QString>

class TIniFile;
class TNameValueList;

class TLogonOption {
public:
  virtual ~TLogonOption() = default;

  QString Password; // plain text in memory; never logged
  bool SavePassword = false;
  bool PasswordEncrypted = false;
  QString ErrorMessage; // reason of the last failed Validate

  // True when the settings are complete; otherwise false with the reason in
  // ErrorMessage.
  virtual bool Validate() = 0;
  // The same checks but for the password, for a logon kept for a run without
  // a window (a task file's section): that run may find it where libpq looks
  // (PGPASSWORD, ~/.pgpass), as a logon without a typed password did.
  virtual bool ValidateWithoutPassword() { return Validate(); }

  // Read or write the logon section. The reader makes the file name absolute
  // against the current folder; a missing file reads as all defaults. The
  // writer keeps every other key and section, and leaves the file readable by
  // its owner only, since it may hold a password.
  void LoadFromIni(const QString &fileName, const QString &section);
  void SaveToIni(const QString &fileName, const QString &section);
  // The same through an INI object the caller holds (a task file being
  // written); each class reads or writes its own keys after its parent's.
  virtual void ReadIni(const TIniFile &ini, const QString &section);
  virtual void WriteIni(TIniFile &ini, const QString &section);

  // Fills the fields that have command-line arguments; every other field
  // keeps its value. Names are matched without regard to letter case.
  virtual void LoadFromParams(const TNameValueList &params) = 0;

  virtual QString GetDescription() const { return {}; }

protected:
  TLogonOption() = default;
  TLogonOption(const TLogonOption &) = default;
  TLogonOption &operator=(const TLogonOption &) = default;
};
