#pragma once
// A value shown as plain text in a QTextDocument, and the way back to its
// bytes. The document knows paragraphs, not line ends: CR LF, CR and LF (and
// the separators U+2029, U+FDD0 and U+FDD1) each become one paragraph break.
// So every paragraph keeps the end its line has in the value, and the text
// goes back with those ends: only what the user changed differs from the
// value. A break the user types takes the line end the value uses most.

#include <QByteArray>
#include <QObject>
#include <QString>

class QTextBlock;
class QTextDocument;

// The line end the value uses most (CR LF, LF or CR); of equally used ones,
// the first in the value; LF in a value of one line. A line the user breaks
// takes it.
QByteArray MostUsedLineEnd(const QByteArray &value);

// Why a text editor cannot give the value back byte for byte.
QString TextNotKeptReason(const QByteArray &value);

class TTextLineEnds : public QObject {
  Q_OBJECT

public:
  // Watches the document's edits; the document outlives this object.
  explicit TTextLineEnds(QTextDocument *document, QObject *parent = nullptr);

  // Shows the value in the document. Returns why the document cannot give
  // the value back byte for byte (it then shows it as well as it can), or an
  // empty text when it can.
  QString Load(const QByteArray &value);
  // The document's text in UTF-8 with the value's line ends.
  QByteArray Bytes() const;

private:
  // The value's line end after the paragraph; none after the last.
  QByteArray EndOf(const QTextBlock &block) const;
  void Changed(int position, int added);

  QTextDocument *FDocument;
  // The end of a typed line: an index into the table of line ends.
  int FTypedEnd = 0;
  bool FLoading = false;
};
