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
# The film is written under a name of its own (demo.mp4.XXXXXX.part) and
# renamed to demo.mp4 only once ffprobe finds it whole, so a failed or
# interrupted run leaves the earlier demo.mp4 as it was.
# Exit codes: 0 the film is made (or --check found its frames); 1 a refusal
# or a failed encoding; 130, 143 interrupted by SIGINT, SIGTERM.
# Installs Debian's ffmpeg first when it is missing (not for --check).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
folder=${1:-.}

# A relative name gets ./ in front, so that cd never reads it as an option
# ("-P", "-L", "--") or as the previous folder ("-"), nor looks it up in CDPATH.
case "$folder" in
    /*) ;;
    *) folder=./$folder ;;
esac
if [ ! -d "$folder" ]; then
    echo "encode-video: no folder ${1:-.}" >&2
    exit 1
fi
cd -- "$folder"
here=$(pwd)

frame_name() {
    printf 'videodump-%08d.jpeg' "$1"
}

# The numbers of the files named exactly as the capture names its frames
# (eight digits, or more without a leading zero), sorted: one listing, no
# process per file or per frame, whatever a manifest claims.
numbers=$(find . -maxdepth 1 -type f -name 'videodump-*.jpeg' -printf '%f\n' |
    awk '/^videodump-[0-9]+\.jpeg$/ {
        digits = substr($0, 11, length($0) - 15)
        if (length(digits) == 8 || (length(digits) <= 10 && substr(digits, 1, 1) != "0"))
            printf "%.0f\n", digits + 0
    }' | sort -n -u)
if [ -n "$numbers" ]; then
    files=$(printf '%s\n' "$numbers" | wc -l)
    highest=$(printf '%s\n' "$numbers" | tail -n 1)
else
    files=0
    highest=-1
fi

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

# Every frame of the film must be there; the first missing one is named. The
# sorted numbers below the count are compared with 0, 1, 2, ...: the first
# that differs is the first gap, and the count of those present bounds the
# work by the files, not by the manifest.
read -r present first_missing < <(printf '%s\n' "$numbers" | awk -v frames="$frames" '
    NF && $1 + 0 < frames + 0 { present++; if ($1 + 0 == next_frame) next_frame++ }
    END { printf "%.0f %.0f\n", present, next_frame }')
missing=$((frames - present))
if [ "$missing" -gt 0 ]; then
    echo "encode-video: the film's frames 0 to $((frames - 1)) have a gap in $here: $missing missing," \
        "the first $(frame_name "$first_missing"); the film would jump there, so capture it again" >&2
    exit 1
fi
later=$((files - present))
if [ "$later" -gt 0 ]; then
    echo "encode-video: leaving out $later later videodump files, not of the last capture" >&2
fi
last=$(frame_name $((frames - 1)))
if [ "$check" -eq 1 ]; then
    echo "encode-video: $frames frames, videodump-00000000.jpeg to $last, make the film in $here"
    exit 0
fi

film=demo.mp4
if [ -d "$film" ]; then
    echo "encode-video: $here/$film is a folder: the film cannot take its name" >&2
    exit 1
fi
if ! command -v ffmpeg >/dev/null 2>&1 || ! command -v ffprobe >/dev/null 2>&1; then
    bash "$root/tools/install-deps.sh" ffmpeg
fi

# The film's temporary, made exclusively: a second run in the same folder
# writes its own, and the last to finish leaves its whole film.
part=$(mktemp "$film.XXXXXX.part")
errors=
encoder=
trap 'rm -f -- "$part" ${errors:+"$errors"}' EXIT
# A stop ends ffmpeg too, at once, not after the whole film.
stop() {
    if [ -n "$encoder" ]; then
        kill -TERM "$encoder" 2>/dev/null || true
        wait "$encoder" 2>/dev/null || true
    fi
    exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM
errors=$(mktemp)

# The film lasts its frames exactly: the pictures are cut at the count and
# the music, resampled to 48 kHz (800 samples a frame), is padded with
# silence or cut to the same number of samples. (ffmpeg 5.1's -frames:v
# beside -shortest writes no sound at all, and -shortest with apad in a
# filter graph never ends.)
samples=$((frames * 800))
if [ -f demo.mp3 ]; then
    graph="[0:v]trim=end_frame=$frames[v];[1:a]aresample=48000,apad=whole_len=$samples,atrim=end_sample=$samples[a]"
    inputs=(-i file:demo.mp3)
    maps=(-map "[v]" -map "[a]" -c:a aac -b:a 256k)
else
    echo "encode-video: no demo.mp3 in $here: the film is silent" >&2
    graph="[0:v]trim=end_frame=$frames[v]"
    inputs=()
    maps=(-map "[v]")
fi
# ffmpeg's error lines are kept, since ffmpeg 5.1 exits with 0 after
# failing to write a film's end (a full disk); its progress goes on to the
# terminal from there. It runs in the background so that a signal reaches
# the traps above while it encodes.
ffmpeg -hide_banner -loglevel error -stats -nostdin -y \
    -thread_queue_size 64 -framerate 60 -start_number 0 -i videodump-%08d.jpeg \
    "${inputs[@]}" -filter_complex "$graph" "${maps[@]}" \
    -c:v libx264 -preset medium -crf 17 -pix_fmt yuv420p -r 60 -movflags +faststart \
    -f mp4 "file:$part" 2> "$errors" &
encoder=$!
tail -f -s 0.1 -n +1 --pid="$encoder" -- "$errors" >&2 &
status=0
wait "$encoder" || status=$?
encoder=
wait

refuse() {
    echo "encode-video: $here/$film is not made ($1); the earlier $film, if any, is left as it was" >&2
    exit 1
}
if [ "$status" -ne 0 ]; then
    refuse "ffmpeg stopped with exit code $status"
fi
# What is left once the progress lines are taken out is an error.
if tr '\r' '\n' < "$errors" | grep -qvE '^(frame=|size=|$)'; then
    refuse "ffmpeg reported an error writing it, above"
fi
# The film is whole when ffprobe reads its index: the pictures' count, the
# sound, and a length of frames / 60 seconds.
if ! probe=$(ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets:format=duration \
    -of default=noprint_wrappers=1 "file:$part" 2>&1); then
    refuse "ffprobe cannot read it: $(echo "$probe" | head -n 1)"
fi
verdict=$(echo "$probe" | awk -F= -v frames="$frames" -v sound="${inputs:+1}" '
    $1 == "codec_type" { type = $2 }
    $1 == "nb_read_packets" { packets[type] = $2 }
    $1 == "duration" { duration = $2 }
    END {
        if (packets["video"] + 0 != frames + 0)
            printf "it holds %d pictures, not %d", packets["video"], frames
        else if (sound && packets["audio"] + 0 == 0)
            printf "it holds no sound"
        else if (duration == "" || duration == "N/A" || duration - frames / 60 > 1 / 60 + 0.05 || frames / 60 - duration > 1 / 60 + 0.05)
            printf "it lasts %s s, not %.3f s", duration, frames / 60
    }')
if [ -n "$verdict" ]; then
    refuse "$verdict"
fi
# mktemp made the file for its owner alone; the film gets the usual mode.
chmod "$(printf '%o' $((0666 & ~$(umask))))" -- "$part"
mv -fT -- "$part" "$film"
echo "encode-video: $frames frames -> $here/$film"
