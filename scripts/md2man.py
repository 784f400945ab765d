#!/usr/bin/env python3
"""Turns a manual page written in a small Markdown subset into roff (man macros).

Usage: md2man.py SOURCE.md OUTPUT

The source:
  % NAME SECTION "footer middle" "header middle"   first line: the title
  # HEADING                                        a section (.SH)
  ## Heading                                       a subsection (.SS)
  blank-line separated text                        paragraphs (.PP)
  - text                                           a bulleted item, continued by indented lines
  term                                             a tagged paragraph (.TP): the term on its
  : text                                           own line, its text after ": "
  ```                                              a literal block (.EX/.EE), up to the next ```
Inline: **bold**, *italic*, `literal` (bold). Nothing else is special: every roff control
character of the text is escaped, so the text reads as written.

The page's date is the day of SOURCE_DATE_EPOCH (UTC) when it is set, so that a build gives
the same page every time; else today's.
"""
import datetime
import os
import re
import shlex
import sys


class Error(Exception):
    pass


def escape(text):
    return text.replace("\\", "\\e").replace("-", "\\-")


def inline(text):
    parts = re.split(r"(\*\*[^*]+\*\*|\*[^*]+\*|`[^`]+`)", text)
    out = []
    for part in parts:
        if part.startswith("**") and part.endswith("**") and len(part) > 4:
            out.append("\\fB" + escape(part[2:-2]) + "\\fR")
        elif part.startswith("`") and part.endswith("`") and len(part) > 2:
            out.append("\\fB" + escape(part[1:-1]) + "\\fR")
        elif part.startswith("*") and part.endswith("*") and len(part) > 2:
            out.append("\\fI" + escape(part[1:-1]) + "\\fR")
        else:
            out.append(escape(part))
    return "".join(out)


def text_line(text):
    # A dot or a quote at the start of an output line would be read as a request.
    line = inline(text.strip())
    if line.startswith((".", "'")):
        line = "\\&" + line
    return line


def title(line):
    words = shlex.split(line[1:])
    if len(words) < 2:
        raise Error("the first line must be '% NAME SECTION [footer] [header]'")
    quoted = ['"' + word.replace('"', "") + '"' for word in words[2:]]
    return " ".join([".TH", words[0], words[1], '"' + page_date() + '"'] + quoted)


def page_date():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch is None:
        return datetime.date.today().isoformat()
    if not epoch.isdigit():
        raise Error("SOURCE_DATE_EPOCH is not a number of seconds: " + epoch)
    moment = datetime.datetime.fromtimestamp(int(epoch), tz=datetime.timezone.utc)
    return moment.date().isoformat()


def convert(lines):
    if not lines or not lines[0].startswith("%"):
        raise Error("the first line must be the title ('% NAME SECTION ...')")
    # No hyphenation: names, options and quoted messages are read and copied whole.
    out = [title(lines[0].rstrip("\n")), ".nh"]
    # A heading, .PP, .IP or .TP is in force: a text line continues it.
    paragraph_open = False
    term_pending = False  # a .TP term was written: its text comes next
    literal = False
    for number, raw in enumerate(lines[1:], start=2):
        line = raw.rstrip("\n")
        following = lines[number].lstrip() if number < len(lines) else ""
        if line.strip() == "```":
            out.append(".EE" if literal else ".EX")
            literal = not literal
            paragraph_open = False
        elif literal:
            out.append(("\\&" if line.startswith((".", "'")) else "") + escape(line))
        elif not line.strip():
            paragraph_open = False
        elif line.startswith("## "):
            out.append(".SS " + inline(line[3:].strip()))
            paragraph_open = True
        elif line.startswith("# "):
            out.append(".SH " + inline(line[2:].strip()))
            paragraph_open = True
        elif line.startswith("- "):
            out += [".IP \\(bu 2", text_line(line[2:])]
            paragraph_open = True
        elif line.startswith(": "):
            if not term_pending:
                raise Error("line %d: a definition needs its term on the line before" % number)
            out.append(text_line(line[2:]))
            term_pending = False
            paragraph_open = True
        elif following.startswith(": "):
            out += [".TP", text_line(line)]
            term_pending = True
        elif paragraph_open:
            out.append(text_line(line))
        else:
            out += [".PP", text_line(line)]
            paragraph_open = True
    if literal:
        raise Error("a literal block (```) is not closed")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: md2man.py SOURCE.md OUTPUT\n")
        return 2
    try:
        with open(argv[1], encoding="utf-8") as source:
            page = convert(source.readlines())
    except (OSError, Error) as error:
        sys.stderr.write("md2man.py: %s: %s\n" % (argv[1], error))
        return 1
    with open(argv[2], "w", encoding="utf-8") as output:
        output.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
