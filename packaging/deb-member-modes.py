#!/usr/bin/env python3
"""Gives the members of Debian packages (ar archives) the mode 0644.

Usage: deb-member-modes.py PACKAGE.deb...

CPack writes each member with the mode of its temporary file, which follows the umask of
whoever built the package; the same package built under another umask would then differ in
its bytes. dpkg ignores these modes.
"""
import sys

MAGIC = b"!<arch>\n"
HEADER = 60
MODE = slice(40, 48)
SIZE = slice(48, 58)


class Error(Exception):
    pass


def normalize(path):
    with open(path, "r+b") as package:
        data = package.read()
        if not data.startswith(MAGIC):
            raise Error("not an ar archive")
        position = len(MAGIC)
        while position < len(data):
            header = data[position:position + HEADER]
            if len(header) < HEADER or header[58:60] != b"`\n":
                raise Error("a member header at byte %d is cut short or damaged" % position)
            try:
                size = int(header[SIZE].decode("ascii"))
            except ValueError:
                raise Error("a member at byte %d has no size" % position) from None
            if position + HEADER + size > len(data):
                raise Error("the member at byte %d is cut short" % position)
            package.seek(position + MODE.start)
            package.write(b"100644".ljust(MODE.stop - MODE.start))
            position += HEADER + size + size % 2


def main(paths):
    if not paths:
        sys.stderr.write("usage: deb-member-modes.py PACKAGE.deb...\n")
        return 2
    for path in paths:
        try:
            normalize(path)
        except (OSError, Error) as error:
            sys.stderr.write("deb-member-modes.py: %s: %s\n" % (path, error))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
