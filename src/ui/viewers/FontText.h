#pragma once
// The text viewer's font as stored in the "Font" setting of conf.ini:
//   1, "Courier New", 10, [Bold|Italic], [clWindowText]
// character set, quoted name, size in points, styles and colour. Files written
// by earlier versions must keep reading, so the layout is fixed.

#include <QColor>
#include <QFont>
#include <QString>

// An invalid colour stands for the system's text colour ("clWindowText").
QString FontToString(const QFont &font, const QColor &color, bool withColor = true);

// Applies the stored text to font and color as far as it parses: a malformed
// text leaves what was read before the fault and raises nothing.
void StringToFont(const QString &text, QFont &font, QColor &color, bool withColor = true);

// A colour as stored: a colour name ("clRed"), or "$00BBGGRR".
QString ColorToString(const QColor &color);
// The colour of a stored colour text; false when it names none.
bool StringToColor(const QString &text, QColor &color);
