#include "ui/sql/SqlTextEncoding.h"

#include "conversion/import/LobImportRules.h"
#include "platform/core/Exception.h"
#include "textfiles/FileUtils.h"

#include <QPlainTextEdit>

namespace {

// A file that is not UTF-8 is read so that every byte stays a character of
// its own; the editor then holds, and saves, its UTF-8.
QString SqlFileNote(const QString &fileName, TTextFileCoding coding) {
  struct TNote {
    TTextFileCoding Coding;
    const char *ReadAs;
  };
  static constexpr TNote Notes[] = {
      {TTextFileCoding::Utf16LE, "UTF-16 (little-endian)"},
      {TTextFileCoding::Utf16BE, "UTF-16 (big-endian)"},
      {TTextFileCoding::Windows1252, "Windows-1252 (Latin-1), one character for each byte"},
  };
  for (const TNote &note : Notes)
    if (note.Coding == coding)
      return QStringLiteral("The file \"%1\" is not UTF-8: it was read as %2, and is saved as "
                            "UTF-8.")
          .arg(fileName, QLatin1String(note.ReadAs));
  return QString();
}

} // namespace

TSqlFileText ReadSqlFileText(const QString &fileName) {
  const TTextLob text = ReadTextLob(ReadWholeFile(fileName));
  // The editor and the server both end a text at its first NUL: the rest of
  // the file would be dropped unseen.
  if (const qsizetype nul = text.Utf8.indexOf('\0'); nul >= 0)
    throw EQuenbyError(QStringLiteral("The file \"%1\" holds a NUL character, which no SQL text "
                                      "can hold, after \"%2\": it was not opened.")
                           .arg(fileName, QString::fromUtf8(text.Utf8.left(nul).right(40))));
  return {QString::fromUtf8(text.Utf8), SqlFileNote(fileName, text.Coding)};
}

TEncodingNotes::TEncodingNotes(TPgConnection &connection, QPlainTextEdit *memo)
    : FConnection(connection), FPrevious(connection.SetEncodingHandler([memo](const QString &left) {
        memo->appendPlainText(ResetText(left));
      })) {}

TEncodingNotes::~TEncodingNotes() {
  FConnection.SetEncodingHandler(std::move(FPrevious));
}

QString TEncodingNotes::ResetText(const QString &left) {
  return QStringLiteral("The statement set client_encoding to %1; it was set back to UTF8 at "
                        "once, since this window sends and shows all text as UTF-8.")
      .arg(left);
}
