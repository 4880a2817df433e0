/*
 * Describes an import task as an ordered key table that the keyed-session template saves, reads
 * and compares, and gives the text showing where the files come from and where they go.
 */
#include "conversion/sessions/LobImportSession.h"

#include "conversion/sessions/TaskSessionKeys.h"

namespace {

using S = TLobImportSession;

} // namespace

const std::vector<TTaskKey<S>> &TLobImportSession::Keys() {
  using K = TTaskKeyKind;
  // Built on the first call and shared afterwards, in write order. Only UseMoreOptions reads as 1
  // when its key is missing, so older files keep both extra columns, while a new session starts
  // with it false.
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

// Emits the shared template members for this kind.
template class TKeyedTaskSession<TLobImportSession>;

TLobImportSession::TLobImportSession()
    : TKeyedTaskSession(QStringLiteral("Import Lob Task (*.ilt)|*.ilt"), QStringLiteral("ilt"),
                        QStringLiteral("Import")) {}

// The placeholder folder text counts as no folder.
bool TLobImportSession::IsEmpty() const {
  return FileName().isEmpty() && !FolderChosen(LoadFolder);
}

QString TLobImportSession::DescribeSource() const {
  return QStringLiteral("From : ") + LoadFolder;
}

QString TLobImportSession::DescribeTarget() const {
  return QStringLiteral("To : ") + Table;
}
