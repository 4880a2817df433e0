#pragma once
// Task files keep a statement on one line: the INI class turns every line
// break into a blank. A "--" comment ends at its line break, so a statement
// that had one would lose everything after it. Before such text is stored,
// each line comment becomes a block comment that ends where the line did.

#include <QString>

// The SQL text with every "--" comment turned into a "/* ... */" comment. A
// "*/" or "/*" inside the comment is split by a blank so that the new comment
// ends exactly where the old one did. Strings, quoted identifiers,
// dollar-quoted bodies and block comments are left as they are, and so is
// every line break. Running it on its own result changes nothing.
QString ProtectLineComments(const QString &sql);

// What a value reads back as after it went through the INI class: each line
// break a blank, blanks and control characters at both ends removed.
QString StoredIniText(const QString &value);
