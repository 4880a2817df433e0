#pragma once
// Small questions about the environment the program runs in: the system's
// name, the language asked for, the user's Documents folder and the exception
// log. The configuration folder itself is GetAppConfigFolder (app/Settings.h).

#include <QString>
#include <QStringList>

// "Linux64" on 64-bit Linux, "Win64" on 64-bit Windows.
QString GetOSName();

// The value after the last "--LANG", "-l" or "--lang" among the process's
// arguments (the last argument is never taken as a flag); else the environment
// variable LANG; else the system's language.
QString GetLanguageID();
// The same rule over given values: params without the program's path.
QString GetLanguageID(const QStringList &params, const QString &langVariable,
                      const QString &systemLanguage);

// The user's Documents folder with a trailing separator.
QString GetDocumentsFolder();

// The configuration folder + "exception.log".
QString GetExceptionLogFileName();
