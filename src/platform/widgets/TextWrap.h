#pragma once
// How a shown document breaks its lines. Qt breaks a word longer than a line
// anywhere, but it learns that the word is too long by reading it to its end
// again for every line it fills: one word of n characters costs n * n / (line
// length), and with a format change every few characters (hostile RTF) that
// is seconds at 10,000 changes and minutes beyond. A document holding such a
// word breaks anywhere instead, which costs the same for every line.

#include <QTextOption>

class QTextDocument;

// WrapAtWordBoundaryOrAnywhere, or WrapAnywhere when a paragraph holds a run
// of more than 1,000 characters without a place to break the line.
QTextOption::WrapMode LinearWrapMode(const QTextDocument &document);
