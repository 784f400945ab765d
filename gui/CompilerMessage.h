// Reading compiler messages out of build output lines: the file and line a click in the output
// box opens, and the file:line[:column]: severity: text form the issues list collects.
// Pure functions over one line; safe from any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace Gui {

struct CompilerMessage {
    QByteArray file;
    int line = 0;
};

// The output box's rule: the file name runs to the first ":" that is not followed by "/" or
// "\" (so "C:\work\a.c" keeps its drive), then the digits up to the next ":" are the line.
// False when there is no such colon, or a non-digit stands between it and the next ":". A line
// without a second ":" takes the digits it has (none reads as line 0).
bool parseCompilerMessage(const QByteArray& text, CompilerMessage* message);

enum class IssueSeverity { Error, Warning, Note };

struct Issue {
    IssueSeverity severity = IssueSeverity::Error;
    QString file;
    int line = 0;
    int column = 0; // 0 when the message has none
    QString text;
};

// A line of the form file:line[:column]: error|warning|note: text ("fatal error" counts as an
// error). The file keeps a drive letter as parseCompilerMessage does. False for any other line.
bool parseIssue(const QString& line, Issue* issue);

} // namespace Gui
