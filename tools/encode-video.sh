#!/usr/bin/env bash
# Turns a video capture into a film: the videodump-%08d.jpeg frames that
# `lumo-player --video` wrote into a working folder, and that folder's
# demo.mp3, become demo.mp4 there (H.264 + AAC, 60 frames per second).
# Usage: tools/encode-video.sh [--check] [folder]   (default: the current folder)
#   --check  only find the film's frames and say which they are; no ffmpeg.
# The film is the frames the last capture wrote, as its manifest videodump.txt
# counts them (frames 0 to frames - 1); later frames of an earlier, longer
# capture are left out. Without a manifest (a capture killed before its end,
# or one made before captures wrote one) the film is every videodump file,
# from frame 0 to the highest number, and a note says so. A missing number
# among the film's frames is refused: the film would jump there.
# Installs Debian's ffmpeg first when it is missing (not for --check).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
folder=${1:-.}

if [ ! -d "$folder" ]; then
    echo "encode-video: no folder $folder" >&2
    exit 1
fi
cd "$folder"
here=$(pwd)

frame_name() {
    printf 'videodump-%08d.jpeg' "$1"
}

# The numbers of the files named exactly as the capture names its frames.
highest=-1
files=0
while IFS= read -r name; do
    digits=${name#videodump-}
    digits=${digits%.jpeg}
    number=$((10#$digits))
    if [ "$(frame_name "$number")" = "$name" ]; then
        files=$((files + 1))
        if [ "$number" -gt "$highest" ]; then
            highest=$number
        fi
    fi
done < <(find . -maxdepth 1 -type f -name 'videodump-*.jpeg' -printf '%f\n' | grep -E '^videodump-[0-9]{8,10}\.jpeg$' || true)

if [ -f videodump.txt ]; then
    frames=$(sed -nE 's/^frames=([0-9]{1,10})$/\1/p' videodump.txt | head -n 1)
    if [ -z "$frames" ]; then
        echo "encode-video: videodump.txt in $here holds no frame count (a line frames=N)" >&2
        exit 1
    fi
    frames=$((10#$frames))
    if [ "$frames" -eq 0 ]; then
        echo "encode-video: the last capture in $here wrote no frame (videodump.txt)" >&2
        exit 1
    fi
    if ! grep -qx 'complete=yes' videodump.txt; then
        echo "encode-video: the last capture in $here did not reach its end: the film is its first $frames frames" >&2
    fi
else
    if [ "$files" -eq 0 ]; then
        echo "encode-video: no videodump-00000000.jpeg in $here: run lumo-player --video there first" >&2
        exit 1
    fi
    frames=$((highest + 1))
    echo "encode-video: no videodump.txt in $here (a capture killed before its end, or an older one):" \
        "the film is every videodump file, frames 0 to $highest, including any an earlier capture left" >&2
fi

# Every frame of the film must be there; the first missing one is named.
missing=0
first_missing=
for ((i = 0; i < frames; i++)); do
    if [ ! -f "$(frame_name "$i")" ]; then
        missing=$((missing + 1))
        if [ -z "$first_missing" ]; then
            first_missing=$(frame_name "$i")
        fi
    fi
done
if [ "$missing" -gt 0 ]; then
    echo "encode-video: the film's frames 0 to $((frames - 1)) have a gap in $here: $missing missing," \
        "the first $first_missing; the film would jump there, so capture it again" >&2
    exit 1
fi
later=$((files - frames))
if [ "$later" -gt 0 ]; then
    echo "encode-video: leaving out $later later videodump files, not of the last capture" >&2
fi
last=$(frame_name $((frames - 1)))
if [ "$check" -eq 1 ]; then
    echo "encode-video: $frames frames, videodump-00000000.jpeg to $last, make the film in $here"
    exit 0
fi

if ! command -v ffmpeg >/dev/null 2>&1; then
    bash "$root/tools/install-deps.sh" ffmpeg
fi
audio=()
if [ -f demo.mp3 ]; then
    # The music is padded with silence or cut so that the film ends with the
    # last frame.
    audio=(-i demo.mp3 -map 0:v -map 1:a -c:a aac -b:a 256k -af apad -shortest)
else
    echo "encode-video: no demo.mp3 in $here: the film is silent" >&2
fi
ffmpeg -hide_banner -loglevel error -stats -y \
    -thread_queue_size 64 -framerate 60 -start_number 0 -i videodump-%08d.jpeg \
    "${audio[@]}" \
    -frames:v "$frames" \
    -c:v libx264 -preset medium -crf 17 -pix_fmt yuv420p -r 60 -movflags +faststart \
    demo.mp4
echo "encode-video: $frames frames -> $here/demo.mp4"
