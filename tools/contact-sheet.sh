#!/usr/bin/env bash
# Makes a contact sheet of a video capture: twelve frames of the
# videodump-%08d.jpeg files that `lumo-player --video` wrote into a folder,
# taken at evenly spaced moments (the middle of each twelfth of the film),
# tiled four across and three down into one PNG.
# Usage: tools/contact-sheet.sh [folder] [output.png]
#        (defaults: out/demo and docs/contact-sheet.png)
# Installs Debian's ffmpeg first when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$root/out/demo}
output=${2:-$root/docs/contact-sheet.png}

if [ ! -f "$folder/videodump-00000000.jpeg" ]; then
    echo "contact-sheet: no videodump-00000000.jpeg in $folder: run lumo-player --video there first" >&2
    exit 1
fi
if ! command -v ffmpeg >/dev/null 2>&1; then
    bash "$root/tools/install-deps.sh" ffmpeg
fi

frames=$(find "$folder" -maxdepth 1 -name 'videodump-*.jpeg' | wc -l)
tiles=12
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((i = 0; i < tiles; i++)); do
    frame=$(((2 * i + 1) * frames / (2 * tiles)))
    cp "$folder/$(printf 'videodump-%08d.jpeg' "$frame")" "$work/$(printf 'tile-%02d.jpeg' "$i")"
    seconds=$(awk -v f="$frame" 'BEGIN { printf "%.1f", f / 60 }')
    echo "contact-sheet: tile $((i + 1)) is frame $frame (${seconds} s)"
done
mkdir -p "$(dirname "$output")"
ffmpeg -hide_banner -loglevel error -y -i "$work/tile-%02d.jpeg" \
    -vf "scale=480:270:flags=lanczos,pad=iw+8:ih+8:4:4:black,tile=4x3" -frames:v 1 "$output"
echo "contact-sheet: $output"
