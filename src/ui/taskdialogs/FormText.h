#pragma once
// Texts the dialogs copy from their controls into a task, which keeps every
// value on one line.

#include <QString>

// Every line break (CR LF, CR or LF) becomes one blank.
QString OneLine(const QString &text);
