#include "CompilerMessage.h"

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

// Reads the digits of text[from, to); false when a non-digit is there or there are none.
bool readNumber(const QString& text, int from, int to, int* number) {
    if (from >= to)
        return false;
    int value = 0;
    for (int i = from; i < to; ++i) {
        QChar c = text[i];
        if (!c.isDigit() || c.unicode() > '9' || value > 100000000)
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    *number = value;
    return true;
}

} // namespace

bool parseCompilerMessage(const QByteArray& text, CompilerMessage* message) {
    int colon = fileNameEnd(text);
    if (colon < 0)
        return false;
    int line = 0;
    for (int i = colon + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':')
            break;
        if (c < '0' || c > '9') {
            // Only a line without a further colon may hold other characters.
            if (text.indexOf(':', i) >= 0)
                return false;
            continue;
        }
        line = line * 10 + (c - '0');
    }
    message->file = text.left(colon);
    message->line = line;
    return true;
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
    return false;
}

} // namespace Gui
