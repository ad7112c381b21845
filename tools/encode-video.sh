#!/usr/bin/env bash
# Turns a video capture into a film: the videodump-%08d.jpeg frames that
# `lumo-player --video` wrote into a working folder, and that folder's
# demo.mp3, become demo.mp4 there (H.264 + AAC, 60 frames per second).
# Usage: tools/encode-video.sh [folder]   (default: the current folder)
# Installs Debian's ffmpeg first when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-.}

if [ ! -d "$folder" ]; then
    echo "encode-video: no folder $folder" >&2
    exit 1
fi
cd "$folder"
if [ ! -f videodump-00000000.jpeg ]; then
    echo "encode-video: no videodump-00000000.jpeg in $(pwd): run lumo-player --video there first" >&2
    exit 1
fi
if ! command -v ffmpeg >/dev/null 2>&1; then
    bash "$root/tools/install-deps.sh" ffmpeg
fi

frames=$(find . -maxdepth 1 -name 'videodump-*.jpeg' | wc -l)
audio=()
if [ -f demo.mp3 ]; then
    # The music is padded with silence or cut so that the film ends with the
    # last frame.
    audio=(-i demo.mp3 -map 0:v -map 1:a -c:a aac -b:a 256k -af apad -shortest)
else
    echo "encode-video: no demo.mp3 in $(pwd): the film is silent" >&2
fi
ffmpeg -hide_banner -loglevel error -stats -y \
    -thread_queue_size 64 -framerate 60 -start_number 0 -i videodump-%08d.jpeg \
    "${audio[@]}" \
    -c:v libx264 -preset medium -crf 17 -pix_fmt yuv420p -r 60 -movflags +faststart \
    demo.mp4
echo "encode-video: $frames frames -> $(pwd)/demo.mp4"
