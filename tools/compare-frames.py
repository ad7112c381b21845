#!/usr/bin/env python3
"""Compares two folders of numbered frames of one film, image by image,
with ffmpeg's psnr filter, and prints the PSNR of each pair (over all
colour channels, in dB; "inf" for identical pictures) and the lowest.

    python3 tools/compare-frames.py BEFORE AFTER [--frames 130,390,...] [--min DB]

Pairs are the files of the same name in both folders (lumo-render's or
lumo-player --video's numbering); --frames keeps only the frames whose
number (the digits of the name) is listed. With --min the exit code is 1
when a pair falls below DB. Installs Debian's ffmpeg first when missing.
"""

import argparse
import math
import pathlib
import re
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


def frame_number(path):
    digits = re.findall(r"\d+", path.stem)
    return int(digits[-1]) if digits else None


def psnr(before, after):
    """PSNR over all channels of one pair, from ffmpeg's mean squared error."""
    result = subprocess.run(
        ["ffmpeg", "-hide_banner", "-nostats", "-i", str(before), "-i", str(after),
         "-lavfi", "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr", "-f", "null", "-"],
        capture_output=True, text=True, check=False)
    match = re.search(r"PSNR r:\S+ g:\S+ b:\S+ average:(\S+)", result.stderr)
    if result.returncode != 0 or match is None:
        sys.exit("compare-frames: ffmpeg could not compare %s with %s:\n%s" % (before, after, result.stderr[-2000:]))
    value = match.group(1)
    return math.inf if value == "inf" else float(value)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--frames", help="comma-separated frame numbers to compare")
    parser.add_argument("--min", type=float, help="exit code 1 when any pair is below this many dB")
    args = parser.parse_args()
    if shutil.which("ffmpeg") is None:
        subprocess.run(["bash", str(ROOT / "tools" / "install-deps.sh"), "ffmpeg"], check=True)
    wanted = None if args.frames is None else {int(f) for f in args.frames.split(",") if f}
    pairs = []
    for before in sorted(pathlib.Path(args.before).iterdir()):
        number = frame_number(before)
        after = pathlib.Path(args.after) / before.name
        if number is None or not after.is_file() or before.suffix not in (".png", ".jpg", ".jpeg"):
            continue
        if wanted is None or number in wanted:
            pairs.append((number, before, after))
    if not pairs:
        sys.exit("compare-frames: no frame of %s has a namesake in %s" % (args.before, args.after))
    lowest = math.inf
    for number, before, after in pairs:
        value = psnr(before, after)
        lowest = min(lowest, value)
        print("%8d  %s" % (number, "identical" if math.isinf(value) else "%.2f dB" % value))
    print("%d pairs, lowest %s" % (len(pairs), "identical" if math.isinf(lowest) else "%.2f dB" % lowest))
    if args.min is not None and lowest < args.min:
        sys.exit(1)


if __name__ == "__main__":
    main()
