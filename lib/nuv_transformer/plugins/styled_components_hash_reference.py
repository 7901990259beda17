#!/usr/bin/env python3
"""A second, independent transcription of the componentId file hash.

Prints the digits for each path given (relative paths hash the text given
with --text). The C++ tests quote the digits this script prints; when the
two disagree, find which one misreads the algorithm before changing either.

    python3 styled_components_hash_reference.py /src/Button.js
"""
import sys

M64 = (1 << 64) - 1
K = 0xF1357AEA2E62A9C5


def mix(x, y):
    p = x * y
    return (p & M64) ^ (p >> 64)


def word(b, i, size):
    return int.from_bytes(b[i:i + size], "little")


def bytes_hash(b):
    n = len(b)
    s0, s1 = 0x243F6A8885A308D3, 0x13198A2E03707344
    if 8 <= n <= 16:
        s0 ^= word(b, 0, 8)
        s1 ^= word(b, n - 8, 8)
    elif 4 <= n <= 7:
        s0 ^= word(b, 0, 4)
        s1 ^= word(b, n - 4, 4)
    elif 1 <= n <= 3:
        s0 ^= b[0]
        s1 ^= (b[n - 1] << 8) | b[n // 2]
    elif n > 16:
        off = 0
        while off < n - 16:
            x, y = word(b, off, 8), word(b, off + 8, 8)
            s0, s1 = s1, mix(s0 ^ x, y ^ 0xA4093822299F31D0)
            off += 16
        s0 ^= word(b, n - 16, 8)
        s1 ^= word(b, n - 8, 8)
    return mix(s0, s1) ^ n


class Hasher:
    def __init__(self):
        self.h = 0

    def add(self, v):
        self.h = ((self.h + v) * K) & M64

    def write(self, b):
        self.add(bytes_hash(b))

    def finish(self):
        return ((self.h << 26) | (self.h >> 38)) & M64


def file_hash(path, text=b""):
    h = Hasher()
    if path.startswith(b"/"):
        c = 0
        for part in path.split(b"/"):
            if part in (b"", b"."):
                continue
            c = (c + len(part)) & M64
            c = ((c >> 2) | (c << 62)) & M64
            h.write(part)
        h.add(c)
    else:
        h.write(text)
        h.add(0xFF)
    return h.finish()


def digits(value):
    alphabet = "abcdefghijklmnopqrstuvwxyz0123456789"
    v = value % 36 ** 6
    out = ""
    while v:
        out += alphabet[v % 36]
        v = v // 36 if v > 35 else 0
    return out


if __name__ == "__main__":
    args = sys.argv[1:]
    text = b""
    if args[:1] == ["--text"]:
        text, args = args[1].encode(), args[2:]
    for path in args:
        print(path, digits(file_hash(path.encode(), text)))
