#!/usr/bin/env python3
"""make_zip.py OUT ENTRY...: writes a zip archive whose entries declare sizes far beyond its own,
or other sizes and types than they hold.

An ENTRY is NAME=zeros:SIZE, SIZE zero bytes deflated for real (a valid archive that unzip can
list and test), NAME=zeros:SIZE:DECLARED, the same declaring DECLARED bytes instead, or
NAME=claims:SIZE, a stored entry that declares SIZE bytes and carries none, for sizes no test
could deflate in time. SIZE is at most 2**32 - 2 (beyond that an archive needs 64-bit fields).
NAME=asilink:TARGET is a stored entry holding TARGET whose attributes say nothing (0) and whose
Unix extra field ("ASi", in both headers) says it is a symbolic link to TARGET.
"""
import functools
import struct
import sys
import zlib

PIECE = 1 << 20


@functools.lru_cache(maxsize=None)
def deflated_zeros(size):
    """SIZE zeros as raw deflate. Each full piece is flushed and forgets its dictionary, so one
    piece's bytes stand for every other and the stream is made in a moment."""
    whole, rest = divmod(size, PIECE)
    squeeze = zlib.compressobj(9, zlib.DEFLATED, -15)
    piece = squeeze.compress(bytes(PIECE)) + squeeze.flush(zlib.Z_FULL_FLUSH)
    tail = squeeze.compress(bytes(rest)) + squeeze.flush(zlib.Z_FINISH)
    crc = 0
    zeros = bytes(PIECE)
    for _ in range(whole):
        crc = zlib.crc32(zeros, crc)
    crc = zlib.crc32(bytes(rest), crc)
    return piece * whole + tail, crc


def asi_link_field(target):
    """The ASi extra field of a link: check sum of the rest, mode, size, uid, gid, target."""
    rest = struct.pack("<HIHH", 0o120777, len(target), 0, 0) + target
    return struct.pack("<HHI", 0x756E, 4 + len(rest), zlib.crc32(rest)) + rest


def entry_data(kind, value):
    """method, data, crc, declared size, attributes, extra field"""
    if kind == "zeros":
        size, _, declared = value.partition(":")
        data, crc = deflated_zeros(int(size))
        return 8, data, crc, int(declared or size), 0o100644 << 16, b""
    if kind == "claims":
        return 0, b"", 0, int(value), 0o100644 << 16, b""
    if kind == "asilink":
        target = value.encode()
        return 0, target, zlib.crc32(target), len(target), 0, asi_link_field(target)
    raise SystemExit("unknown entry kind " + kind)


def main(out, specs):
    local = bytearray()
    central = bytearray()
    for spec in specs:
        name, _, what = spec.partition("=")
        kind, _, value = what.partition(":")
        method, data, crc, size, attributes, extra = entry_data(kind, value)
        raw = name.encode()
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0x21, crc,
                             len(data), size, len(raw), len(extra)) + raw + extra + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 3 << 8 | 20, 20, 0, method, 0,
                               0x21, crc, len(data), size, len(raw), len(extra), 0, 0, 0,
                               attributes, offset) + raw + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(specs), len(specs), len(central),
                      len(local), 0)
    with open(out, "wb") as archive:
        archive.write(local + central + end)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
