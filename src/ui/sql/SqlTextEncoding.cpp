/*
 * While a TEncodingNotes lives, each automatic reset of client_encoding is reported as a line in
 * the memo; the destructor puts back the connection's earlier handler.
 */
#include "ui/sql/SqlTextEncoding.h"

#include <QPlainTextEdit>

TEncodingNotes::TEncodingNotes(TPgConnection &connection, QPlainTextEdit *memo)
    : FConnection(connection), FPrevious(connection.SetEncodingHandler([memo](const QString &left) {
        // The memo is captured as a raw pointer, so it must outlive this object.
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
