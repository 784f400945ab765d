#include "CompilerMessage.h"

#include <climits>

namespace Gui {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The index of the colon that ends the file name, or -1.
int fileNameEnd(const QByteArray& text) {
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == ':' && !(i + 1 < text.size() && isSeparator(text[i + 1])))
            return i;
    }
    return -1;
}

struct Severity {
    const char* word;
    IssueSeverity severity;
};

// Longest first, so that "fatal error" is not read as a file name ending in "fatal".
const Severity kSeverities[] = {
    {" fatal error: ", IssueSeverity::Error},
    {" error: ", IssueSeverity::Error},
    {" warning: ", IssueSeverity::Warning},
    {" note: ", IssueSeverity::Note},
};

int digitValue(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }
int digitValue(QChar c) { return c.unicode() <= 0x7f ? digitValue(c.toLatin1()) : -1; }

// The number text[from, to) spells, held at INT_MAX when it is larger (a line or column no
// file has, yet still the message's); -1 when a non-digit is there or there are none.
template <typename Text> int saturatedNumber(const Text& text, int from, int to) {
    if (from >= to)
        return -1;
    int value = 0;
    for (int i = from; i < to; ++i) {
        int digit = digitValue(text[i]);
        if (digit < 0)
            return -1;
        value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
    }
    return value;
}

// Reads the digits of text[from, to); false when a non-digit is there or there are none.
bool readNumber(const QString& text, int from, int to, int* number) {
    int value = saturatedNumber(text, from, to);
    if (value < 0)
        return false;
    *number = value;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// gcc names the files an error was included through on lines of their own: "In file included
// from a.h:3," and then "                 from b.c:1:". What follows the lead is file:line.
QByteArray withoutInclusionLead(const QByteArray& text) {
    static const QByteArray first = "In file included from ";
    if (text.startsWith(first))
        return text.mid(first.size());
    int from = 0;
    while (from < text.size() && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    if (from > 0 && text.mid(from).startsWith("from "))
        return text.mid(from + 5);
    return text;
}

// Where the line number of "file:line:", "file:line," or "file:line" starts, or -1. Searching
// for a colon that digits follow keeps blanks and drive letters in the file name, and leaves
// "Running: ..." without a file.
int lineNumberStart(const QByteArray& text) {
    for (int colon = text.indexOf(':'); colon > 0; colon = text.indexOf(':', colon + 1)) {
        int end = colon + 1;
        while (end < text.size() && isDigit(text[end]))
            ++end;
        if (end > colon + 1 && (end == text.size() || text[end] == ':' || text[end] == ','))
            return colon + 1;
    }
    return -1;
}

// "cc1: fatal error: x.c: No such file or directory", "collect2: error: ld returned 1 exit
// status": a tool's own message names no file, yet a build that failed on it must list it.
bool parseToolIssue(const QString& line, Issue* issue) {
    int colon = line.indexOf(QLatin1String(": "));
    if (colon <= 0 || fileNameEnd(line.left(colon).toLatin1()) >= 0)
        return false;
    for (const Severity& kind : kSeverities) {
        if (!line.mid(colon + 1).startsWith(QLatin1String(kind.word)))
            continue;
        issue->severity = kind.severity;
        issue->file.clear();
        issue->line = 0;
        issue->column = 0;
        issue->text = line.mid(colon + 1 + static_cast<int>(qstrlen(kind.word))).trimmed();
        return true;
    }
    return false;
}

} // namespace

bool parseCompilerMessage(const QByteArray& text, CompilerMessage* message) {
    QByteArray rest = withoutInclusionLead(text);
    int digits = lineNumberStart(rest);
    if (digits > 0) {
        int end = digits;
        while (end < rest.size() && isDigit(rest[end]))
            ++end;
        message->file = rest.left(digits - 1);
        message->line = saturatedNumber(rest, digits, end);
        return true;
    }
    // "a.c: In function 'main':" and "a.c: At top level:" name the file without a line.
    for (const char* context : {": In ", ": At top level:"}) {
        int at = rest.indexOf(context);
        if (at > 0 && fileNameEnd(rest) == at) {
            message->file = rest.left(at);
            message->line = 0;
            return true;
        }
    }
    return false;
}

bool parseIssue(const QString& line, Issue* issue) {
    for (const Severity& kind : kSeverities) {
        int at = line.indexOf(QLatin1String(kind.word));
        if (at <= 0 || line[at - 1] != ':')
            continue;
        // Before the severity: file ":" line [":" column] ":".
        int location = at - 1;
        int fileEnd = fileNameEnd(line.left(location).toLatin1());
        if (fileEnd <= 0)
            continue;
        int second = line.indexOf(':', fileEnd + 1);
        int number = 0;
        int column = 0;
        if (second < location) {
            if (!readNumber(line, fileEnd + 1, second, &number) ||
                !readNumber(line, second + 1, location, &column))
                continue;
        } else if (!readNumber(line, fileEnd + 1, location, &number)) {
            continue;
        }
        issue->severity = kind.severity;
        issue->file = line.left(fileEnd);
        issue->line = number;
        issue->column = column;
        issue->text = line.mid(at + static_cast<int>(qstrlen(kind.word))).trimmed();
        return true;
    }
    return parseToolIssue(line, issue);
}

} // namespace Gui
