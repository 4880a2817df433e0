#include "conversion/sessions/LobImportSession.h"

#include "conversion/sessions/TaskSessionKeys.h"

namespace {

using S = TLobImportSession;

const QString CrLf = QStringLiteral("\r\n");

} // namespace

const std::vector<TTaskKey<S>> &TLobImportSession::Keys() {
  using K = TTaskKeyKind;
  static const TTaskKeys<S> keys = {
      {"Schema", K::Text, &S::Schema},
      {"Table", K::Text, &S::Table},
      {"LobField", K::Text, &S::LobField},
      {"LoadFolder", K::Text, &S::LoadFolder},
      {"IncludeSubFolder", K::Boolean, &S::IncludeSubFolder},
      {"NameField", K::Text, &S::NameField},
      {"IncludeNameExt", K::Boolean, &S::IncludeNameExt},
      {"ImportType", K::Integer, EnumField<&S::ImportType>()},
      {"ExtType", K::Integer, EnumField<&S::ExtType>()},
      {"Ext", K::Text, &S::Ext},
      // Files written before this key existed always used both columns.
      {"UseMoreOptions", K::Boolean, &S::UseMoreOptions, 1},
      {"ExtensionField", K::Text, &S::ExtensionField},
      {"FolderField", K::Text, &S::FolderField},
      {"AfterLoadFolder", K::Boolean, &S::AfterLoadFolder},
  };
  return keys;
}

TLobImportSession::TLobImportSession()
    : TTaskSession(QStringLiteral("Import Lob Task (*.ilt)|*.ilt"), QStringLiteral("ilt"),
                   QStringLiteral("Import")) {}

void TLobImportSession::SaveToIni(const QString &fileName) const {
  const std::unique_ptr<TIniFile> ini = OpenForWrite(fileName);
  ini->Update([&] { WriteTaskKeys(Keys(), *this, *ini, SectionName()); });
}

void TLobImportSession::ReadFromIni(const TIniFile &ini) {
  ReadTaskKeys(Keys(), *this, ini, SectionName());
}

bool TLobImportSession::SameAs(const TTaskSession &other) const {
  const auto *session = dynamic_cast<const S *>(&other);
  if (!session)
    RaiseInvalidSessionCast();
  return SameTaskKeys(Keys(), *this, *session, false);
}

bool TLobImportSession::StoresAs(const TTaskSession &loaded) const {
  const auto *session = dynamic_cast<const S *>(&loaded);
  if (!session)
    RaiseInvalidSessionCast();
  return SameTaskKeys(Keys(), *this, *session, true);
}

bool TLobImportSession::IsEmpty() const {
  return FileName().isEmpty() && !FolderChosen(LoadFolder);
}

std::unique_ptr<TTaskSession> TLobImportSession::CreateSame() const {
  auto session = std::make_unique<S>();
  session->SetRecentStore(RecentStore());
  return session;
}

QString TLobImportSession::DescribeSource() const {
  return QStringLiteral("From : ") + LoadFolder;
}

QString TLobImportSession::DescribeTarget() const {
  return QStringLiteral("To : ") + Table;
}

QString TLobImportSession::DescribeContent() const {
  return DescribeSource() + CrLf + DescribeTarget();
}
