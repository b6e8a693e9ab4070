#!/usr/bin/env python3
"""Writes the initial combo-box items (resource type 240) of dialogs 102 and 173.

Record: control id (16 bits), message 0x0403 (the framework's add-string code),
length in bytes (32 bits), the text in code page 936 with its NUL; a 16-bit
zero ends the list. Usage: make_dlginit.py OUTDIR
"""
import os
import struct
import sys

ADD_STRING = 0x0403

ITEMS = {
    102: [
        (1020, ["640x16", "640x8", "640x3", "640x1"]),
        (1088, ["English", "中文", "Eesti", "繁體中文"]),
    ],
    173: [
        (1086, ["無旋轉", "順時針旋轉90°", "逆時針旋轉90°", "順時針旋轉90°加鏡像", "逆時針旋轉90°加鏡像"]),
        (1087, ["一般", "良好", "極佳"]),
    ],
}


def encode(controls):
    out = bytearray()
    for control_id, texts in controls:
        for text in texts:
            data = text.encode("cp936") + b"\0"
            out += struct.pack("<HHI", control_id, ADD_STRING, len(data)) + data
    out += struct.pack("<H", 0)
    return bytes(out)


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for dialog, controls in ITEMS.items():
        with open(os.path.join(outdir, "dlginit_%d.bin" % dialog), "wb") as f:
            f.write(encode(controls))


if __name__ == "__main__":
    main()
