#pragma once
// Writes a QTextDocument as RTF: paragraphs with their alignment, and text
// with its font, size, colour, bold, italic, underline and strike-out, every
// character outside ASCII as \uN. LoadRichText reads it back the same.

#include <QByteArray>

class QTextDocument;

QByteArray SaveRichText(const QTextDocument &document);
