#!/usr/bin/env python3
"""Writes the demo firmware images under examples/ (Intel HEX, 16 data bytes per record).

The contents are made up: a vector table, a block of pseudo code, a version string and a
calibration table with gaps between them, so that the flash programmer skips empty pages.
"""
import os
import random
import sys


def records(blocks):
    out = [":020000040000FA"]
    for base, data in blocks:
        for off in range(0, len(data), 16):
            chunk = data[off:off + 16]
            addr = base + off
            body = [len(chunk), addr >> 8 & 0xFF, addr & 0xFF, 0] + list(chunk)
            csum = (256 - sum(body) % 256) % 256
            out.append(":" + "".join("%02X" % b for b in body + [csum]))
    out.append(":00000001FF")
    return "\r\n".join(out) + "\r\n"


def image(seed, size, name):
    rnd = random.Random(seed)
    vectors = bytes(b for i in range(64) for b in (0x0C, 0x94, 0x00 + i % 4, 0x01))
    code = bytes(rnd.randrange(256) for _ in range(size))
    version = ("%s demo firmware 1.00" % name).encode() + b"\0"
    table = bytes(i * 3 & 0xFF for i in range(300))
    return [(0x0000, vectors), (0x0100, code), (0x6000, version), (0x7E00, table)]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    os.makedirs(root, exist_ok=True)
    for file, seed, size, name in (("demo_control_board.hex", 7, 9000, "QPX"),
                                   ("demo_display_board.hex", 11, 5000, "Display")):
        with open(os.path.join(root, file), "w", newline="") as f:
            f.write(records(image(seed, size, name)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
