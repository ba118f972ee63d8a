#!/usr/bin/env python3
"""Draws the status screen of RINGSIFT.COM as a PNG for the README.

    make_screenshot.py --build-dir BUILD --out docs/screenshot.png

Runs RINGSIFT.COM in DOSBox with a scripted modem that reports one ring,
copies video memory while the ring window counts down, and draws those
exact character and attribute bytes with DOSBox's own 8 x 16 BIOS font
(fetched by FONTDUMP.COM) in the 16 standard colours: 640 x 400 pixels.
"""

import argparse
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_harness import DosBox, ScriptedModem, runner_command, ticks  # noqa: E402

PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]


def png(width, height, rows):
    """An 8-bit palette PNG from rows of colour indices."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    palette = b"".join(struct.pack(">I", c)[1:] for c in PALETTE)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
            chunk(b"PLTE", palette) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def draw(screen, font):
    rows = []
    for r in range(25):
        for line in range(16):
            pixels = []
            for c in range(80):
                character, attribute = screen.char(r + 1, c + 1), screen.attr(r + 1, c + 1)
                bits = font[character * 16 + line]
                fg, bg = attribute & 0x0F, (attribute >> 4) & 0x07  # bit 7 blinks: drawn as shown
                pixels += [fg if bits & (0x80 >> x) else bg for x in range(8)]
            rows.append(pixels)
    return png(640, 400, rows)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    modem = ScriptedModem()
    box = DosBox(args.build_dir, serial=modem.serial_setting(), timeout=60)
    moment = ticks(4.0)
    try:
        modem.play([(1.0, b"\r\nRING\r\n")])
        box.start(["FONTDUMP.COM FONT.BIN", runner_command(snapshots=(moment,), tail="R:10")])
        box.finish()
        result = box.runner_result()
        font = box.read_file("FONT.BIN")
    finally:
        box.cleanup()
        modem.close()
    if font is None or len(font) != 4096:
        print("FONTDUMP.COM wrote no font")
        return 1
    with open(args.out, "wb") as f:
        f.write(draw(result.screen_at(moment), font))
    print("wrote %s (the ring window at %d ticks)" % (args.out, moment))
    return 0


if __name__ == "__main__":
    sys.exit(main())
