#!/usr/bin/env python3
"""Compares the numbered frames of two folders (Linux lumo-render's and
lumo-render.exe's): byte for byte, and where the files differ, pixel by
pixel (decoded to 8-bit RGB by ffmpeg).

    python3 tools/windows/same-frames.py LINUX WINDOWS [--max-difference N]

Prints one line per frame and the largest difference of any channel of any
pixel. Exit code 1 when a frame is missing on either side or a channel
differs by more than N (default 0: every pixel the same).
"""

import argparse
import pathlib
import subprocess
import sys


def pixels(path):
    result = subprocess.run(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-i", str(path), "-f", "rawvideo", "-pix_fmt", "rgb24",
         "-"], capture_output=True, check=False)
    if result.returncode != 0:
        sys.exit("same-frames: ffmpeg cannot decode %s: %s" % (path, result.stderr.decode(errors="replace")))
    return result.stdout


def main():
    parser = argparse.ArgumentParser(description="Compares two folders of numbered frames.")
    parser.add_argument("linux", type=pathlib.Path)
    parser.add_argument("windows", type=pathlib.Path)
    parser.add_argument("--max-difference", type=int, default=0)
    arguments = parser.parse_args()
    linux, windows = arguments.linux, arguments.windows
    names = sorted({p.name for p in linux.iterdir()} | {p.name for p in windows.iterdir()})
    if not names:
        sys.exit("same-frames: no frames in %s or %s" % (linux, windows))
    failed = False
    largest = 0
    for name in names:
        a, b = linux / name, windows / name
        if not a.is_file() or not b.is_file():
            print("%s: only in %s" % (name, linux if a.is_file() else windows))
            failed = True
            continue
        if a.read_bytes() == b.read_bytes():
            print("%s: byte-identical" % name)
            continue
        pa, pb = pixels(a), pixels(b)
        if len(pa) != len(pb):
            print("%s: different sizes" % name)
            failed = True
            continue
        differing = sum(1 for x, y in zip(pa, pb) if x != y)
        worst = max((abs(x - y) for x, y in zip(pa, pb)), default=0)
        largest = max(largest, worst)
        if differing:
            failed = failed or worst > arguments.max_difference
            print("%s: %d of %d channel values differ, by up to %d" % (name, differing, len(pa), worst))
        else:
            print("%s: files differ, pixels identical" % name)
    print("%d frames; largest difference of a channel: %d" % (len(names), largest))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
