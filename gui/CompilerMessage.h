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

// The output box's rule, after gcc's forms: the file name runs to the first ":" that digits
// follow and that the digits end a line at, or a ":" or ","; the digits are the line. Lines that
// name an including file ("In file included from a.h:3," and its "   from b.c:1:" continuation)
// give that file; "a.c: In function 'f':" and "a.c: At top level:" give the file at line 0.
// False for anything else ("Running: ...", a source line gcc quotes).
// A line number larger than an int holds is read as INT_MAX, in parseIssue too.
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
// error). The file keeps a drive letter as parseCompilerMessage does. A tool's own message,
// tool: severity: text ("cc1: fatal error: x.c: No such file or directory"), is an issue
// without a file (empty, line 0). False for any other line.
bool parseIssue(const QString& line, Issue* issue);

} // namespace Gui
