#!/usr/bin/env bash
# Joins films that lumo-render made of consecutive ranges of one production
# into one film. The parts' H.264 pictures are copied as they are (ffmpeg's
# concat demuxer), never encoded again; the sound is the production's music,
# encoded once as AAC from the film's start and padded or cut to its length.
# (The parts' own sound is not used: each part's AAC starts and ends on whole
# AAC frames, a little before its first and after its last picture, so
# joined parts would leave gaps.)
# Usage: tools/join-films.sh [--music FILE] OUT PART...
#   --music FILE  the production's demo.mp3; without it the film is silent
#   OUT           the joined film, .mp4 or .mkv; written as OUT.part and
#                 renamed when whole, so a failed join leaves no file at OUT
#   PART          the parts in film order, all rendered with the same --size,
#                 --fps and --quality, each range starting on the frame after
#                 the previous range's last (README, lumo-render, "A film in
#                 parts")
set -euo pipefail
usage="usage: tools/join-films.sh [--music FILE] OUT PART..."
music=
if [ "${1:-}" = --music ]; then
    music=${2:-}
    shift 2 || true
    if [ ! -f "$music" ]; then
        echo "join-films: no music file $music" >&2
        exit 1
    fi
fi
if [ $# -lt 2 ]; then
    echo "$usage" >&2
    exit 2
fi
out=$1
shift
case "$out" in
    *.mp4 | *.MP4) format=mp4 ;;
    *.mkv | *.MKV) format=matroska ;;
    *)
        echo "join-films: $out: the joined film ends in .mp4 or .mkv" >&2
        exit 2
        ;;
esac
for part in "$@"; do
    if [ ! -f "$part" ]; then
        echo "join-films: no part $part" >&2
        exit 1
    fi
done
for program in ffmpeg ffprobe; do
    if ! command -v "$program" > /dev/null; then
        echo "join-films: $program is not on PATH (bash tools/install-deps.sh ffmpeg)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work" "$out.part"' EXIT
list="$work/parts.txt"
n=0
for part in "$@"; do
    # The pictures alone, copied: a part's sound starts before its first
    # picture (the AAC encoder's delay), which would shift the pictures.
    n=$((n + 1))
    pictures="$work/$n.$format"
    ffmpeg -hide_banner -loglevel error -y -i "file:$part" -map 0:v -c copy -f "$format" "file:$pictures"
    # Each part lasts exactly its pictures: frames / rate.
    probe=$(ffprobe -v error -select_streams v:0 -count_packets \
        -show_entries stream=nb_read_packets,r_frame_rate -of csv=p=0 "file:$pictures")
    duration=$(echo "$probe" | awk -F, '{ split($1, r, "/"); if (r[1] > 0 && $2 > 0) printf "%.9f", $2 * r[2] / r[1] }')
    if [ -z "$duration" ]; then
        echo "join-films: $part holds no pictures" >&2
        exit 1
    fi
    printf "file '%s'\nduration %s\n" "$pictures" "$duration" >> "$list"
done
# "file:" so that no name is read as a protocol or an option.
inputs=(-f concat -safe 0 -i "file:$list")
maps=(-map 0:v -c:v copy)
if [ -n "$music" ]; then
    inputs+=(-i "file:$music")
    maps+=(-map 1:a -c:a aac -af apad -shortest)
fi
ffmpeg -hide_banner -loglevel error -y "${inputs[@]}" "${maps[@]}" -f "$format" "file:$out.part"
mv -f "$out.part" "$out"
echo "Joined $# parts into $out"
