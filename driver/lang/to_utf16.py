"""Writes an INI text as UTF-16LE with a byte-order mark and CRLF line ends.

The private-profile functions read such a file as Unicode on every Windows locale.
Usage: to_utf16.py <utf-8 source> <output>
"""
import sys

src, out = sys.argv[1], sys.argv[2]
with open(src, encoding="utf-8") as f:
    lines = f.read().splitlines()
# Comments of the source stay out of the shipped file.
text = "\r\n".join(l for l in lines if not l.lstrip().startswith(";")) + "\r\n"
with open(out, "wb") as f:
    f.write(b"\xff\xfe" + text.encode("utf-16-le"))
