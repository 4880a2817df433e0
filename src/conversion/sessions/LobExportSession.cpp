/*
 * Describes an export task as an ordered key table that the keyed-session template saves, reads
 * and compares, and turns files from before the sub-folder modes into the current mode. GetQuery
 * builds the exporter's statement: it either takes the user's own statement or assembles a select
 * of the needed columns using the dictionary's quoting, then adds the Where condition. Both paths
 * leave the result in Query, so a second call takes the first branch and returns that statement as
 * it stands.
 */
#include "conversion/sessions/LobExportSession.h"

#include "app/Quenby.h"
#include "conversion/sessions/TaskSessionKeys.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace {

using S = TLobExportSession;

// The section handed to the base by the constructor; CreateSubFolderKey is the older key that
// ReadFromIni falls back to.
const QString Section = QStringLiteral("Export");
const QString CreateSubFolderKey = QStringLiteral("CreateSubFolder");

// "where" or "limit" as a word of its own: a column named "whereabouts"
// still gets its " where ".
bool StartsWithClause(const QString &condition) {
  // AppendWhere passes the condition already lower-cased, so the match ignores case there. A
  // following letter, digit, "_" or "$" means a longer name: "limit10" gives false, while "limit
  // 10" and "where(" give true.
  for (const char *word : {"where", "limit"}) {
    const QLatin1String keyword(word);
    if (!condition.startsWith(keyword))
      continue;
    if (condition.size() == keyword.size())
      return true;
    const QChar next = condition.at(keyword.size());
    if (!next.isLetterOrNumber() && next != QLatin1Char('_') && next != QLatin1Char('$'))
      return true;
  }
  return false;
}

} // namespace

const std::vector<TTaskKey<S>> &TLobExportSession::Keys() {
  using K = TTaskKeyKind;
  // Built on the first call and shared afterwards; the order here is the order in which keys are
  // written, and the -1 below is what a missing SubFolderCreateType key reads as.
  static const TTaskKeys<S> keys = {
      {"FromType", K::Integer, EnumField<&S::FromType>()},
      {"Schema", K::Text, &S::Schema},
      {"Table", K::Text, &S::Table},
      {"Where", K::Sql, &S::Where},
      {"Query", K::Sql, &S::Query},
      {"LobField", K::Text, &S::LobField},
      {"NameType", K::Integer, EnumField<&S::NameType>()},
      {"NameField", K::Text, &S::NameField},
      {"ExtType", K::Integer, EnumField<&S::ExtType>()},
      {"ExtField", K::Text, &S::ExtField},
      {"Ext", K::Text, &S::Ext},
      {"UnloadFolder", K::Text, &S::UnloadFolder},
      // -1 marks a file older than this key (see ReadFromIni).
      {"SubFolderCreateType", K::Integer, EnumField<&S::FSubFolderCreateType>(), -1},
      {"SubCount", K::Integer, &S::SubCount},
      {"SubField", K::Text, &S::SubField},
  };
  return keys;
}

// Emits the template members from TaskSessionKeys.h for this kind, so the declarations in
// KeyedTaskSession.h have definitions.
template class TKeyedTaskSession<TLobExportSession>;

TLobExportSession::TLobExportSession()
    : TKeyedTaskSession(QStringLiteral("Export Lob Task (*.elt)|*.elt"), QStringLiteral("elt"),
                        Section) {}

// The base must read every key first, because only then can the -1 of a missing
// SubFolderCreateType be seen. A file without that key but with CreateSubFolder=true reads as
// Blocks; a stored 7 goes through the setter and becomes None.
void TLobExportSession::ReadFromIni(const TIniFile &ini) {
  TKeyedTaskSession::ReadFromIni(ini);
  // Files written before the sub-folder modes had only the on/off key
  // "CreateSubFolder", which meant blocks of rows.
  if (qint32(FSubFolderCreateType) == -1)
    FSubFolderCreateType = ini.ReadBool(SectionName(), CreateSubFolderKey, false)
                               ? TSubFolderCreateType::Blocks
                               : TSubFolderCreateType::None;
  else
    SetSubFolderCreateType(FSubFolderCreateType);
}

// The session counts as empty only while it has no file name and no real folder.
bool TLobExportSession::IsEmpty() const {
  return FileName().isEmpty() && !FolderChosen(UnloadFolder);
}

QString TLobExportSession::DescribeSource() const {
  if (FromType == TFromType::Table)
    return QStringLiteral("From : ") + Table;
  if (FromType == TFromType::Query)
    return QStringLiteral("From : ") + Query;
  return QString();
}

QString TLobExportSession::DescribeTarget() const {
  return QStringLiteral("To : ") + UnloadFolder;
}

void TLobExportSession::SetSubFolderCreateType(TSubFolderCreateType value) {
  // Values read from a file can hold any integer, so anything other than the two folder modes is
  // stored as None.
  const bool known =
      value == TSubFolderCreateType::Blocks || value == TSubFolderCreateType::ByField;
  FSubFolderCreateType = known ? value : TSubFolderCreateType::None;
}

// A missing factory, or a factory without a dictionary, raises EQuenbyError before any SQL is
// built.
QString TLobExportSession::GetQuery() {
  const TDBObjectFactory *factory = TQuenby::Instance().DBObjectFactory();
  const TDBDictionary *dictionary = factory ? factory->GetDictionary() : nullptr;
  if (!dictionary)
    throw EQuenbyError(QStringLiteral("No database dictionary to build the export statement."));
  return GetQuery(*dictionary);
}

QString TLobExportSession::GetQuery(const TDBDictionary &dictionary) {
  // A query box left holding only a line break is no statement of the user's.
  if (!TrimControls(Query).isEmpty()) {
    RemoveTrailingSemicolon();
    return Query;
  }
  // Each entry pairs a column name, bound by reference to this session's field, with whether the
  // current modes need it and the wording of its error.
  struct TColumn {
    bool Used;
    const QString &Name;
    const char *What;
  };
  const TColumn columns[] = {
      {true, LobField, "LOB field"},
      {NameType == TNameType::ByField, NameField, "name field"},
      {ExtType == TExtType::ByField, ExtField, "extension field"},
      {FSubFolderCreateType == TSubFolderCreateType::ByField, SubField, "sub-folder field"},
  };
  // The table is checked before any column, so a task that names neither a table nor a LOB field
  // reports the table.
  if (TrimControls(Table).isEmpty())
    throw EQuenbyError(QStringLiteral("The export task names no table."));
  QStringList list;
  // Columns appear in a fixed order, LOB field first. With NameType BySerial, ExtType ByField and
  // no field sub-folders, the select lists the LOB field and the extension field.
  for (const TColumn &column : columns) {
    if (!column.Used)
      continue;
    if (column.Name.isEmpty())
      throw EQuenbyError(QStringLiteral("The export task names no %1.").arg(column.What));
    list.append(dictionary.QuoteName(column.Name));
  }
  // The dictionary quotes the column names and qualifies Schema and Table; the built statement
  // replaces Query.
  const QString sql = QStringLiteral("select ") + list.join(QLatin1Char(',')) +
                      QStringLiteral(" from ") + dictionary.GetQualifiedTableName(Schema, Table);
  Query = AppendWhere(sql);
  RemoveTrailingSemicolon();
  return Query;
}

QString TLobExportSession::AppendWhere(const QString &sql) const {
  // The lowered copy serves only the test; the original Where is appended. "  LIMIT 5" tests as
  // "limit 5" and is appended untouched after one blank.
  const QString condition = TrimControls(Where).toLower();
  if (condition.isEmpty())
    return sql;
  const QString joint =
      StartsWithClause(condition) ? QStringLiteral(" ") : QStringLiteral(" where ");
  return sql + joint + Where;
}

void TLobExportSession::RemoveTrailingSemicolon() {
  if (Query.endsWith(QLatin1Char(';')))
    Query.chop(1);
}
