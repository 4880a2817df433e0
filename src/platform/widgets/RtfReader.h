#pragma once
// Reads RTF into a QTextDocument: text and paragraphs with their alignment;
// bold, italic, underline, strike-out, font, size and colour; \uN and \'hh
// escapes in the document's or the font's code page. Pictures, objects, style
// sheets, document information and every control word or destination it does
// not know are skipped, so any RTF shows its text.

#include <QByteArray>

class QTextDocument;

// Replaces the document's content. Bytes that are no RTF show as UTF-8 text.
void LoadRichText(QTextDocument &document, const QByteArray &rtf);
