#pragma once
// The SQL editor of the script windows: SQL highlighting in a fixed-pitch
// font ("Courier New" where the system has it).

#include <QString>

class QsciScintilla;
class QWidget;

QsciScintilla *NewSqlEditor(QWidget *parent, const QString &name, bool readOnly);
