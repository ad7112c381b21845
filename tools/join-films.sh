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
#   OUT           the joined film, .mp4 or .mkv; written under a name of its
#                 own (OUT.XXXXXX.part) and renamed once ffprobe finds it
#                 whole, so a failed join leaves OUT as it was
#   PART          the parts in film order, all rendered with the same --size,
#                 --fps and --quality, each range starting on the frame after
#                 the previous range's last (README, lumo-render, "A film in
#                 parts"); every part's pictures must match the first's in
#                 codec, profile, size, pixel format and rate
# Exit codes: 0 joined; 1 a part, the music or the output refused, or a
# failed join; 2 a bad command line; 130, 143 interrupted.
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
# The output's path for the programs that take options (mktemp): a relative
# name gets ./ in front, so that "-film.mp4" is never read as one.
case "$out" in
    /*) out_path=$out ;;
    *) out_path=./$out ;;
esac
if [ -d "$out_path" ]; then
    echo "join-films: $out is a folder: the joined film cannot take its name" >&2
    exit 1
fi
for part in "$@"; do
    if [ ! -f "$part" ]; then
        echo "join-films: no part $part" >&2
        exit 1
    fi
    # The same file by any name or link: the join would replace a part it reads.
    if [ "$out_path" -ef "$part" ]; then
        echo "join-films: $out is also the part $part: the join would overwrite what it reads" >&2
        exit 1
    fi
done
if [ -n "$music" ] && [ "$out_path" -ef "$music" ]; then
    echo "join-films: $out is also the music $music: the join would overwrite what it reads" >&2
    exit 1
fi
for program in ffmpeg ffprobe; do
    if ! command -v "$program" > /dev/null; then
        echo "join-films: $program is not on PATH (bash tools/install-deps.sh ffmpeg)" >&2
        exit 1
    fi
done

work=
part_file=
encoder=
trap 'rm -rf -- ${work:+"$work"} ${part_file:+"$part_file"}' EXIT
# A stop ends ffmpeg too, at once.
stop() {
    if [ -n "$encoder" ]; then
        kill -TERM "$encoder" 2>/dev/null || true
        wait "$encoder" 2>/dev/null || true
    fi
    exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM
work=$(mktemp -d)

# ffmpeg with its error lines kept: ffmpeg 5.1 exits with 0 after failing to
# write a file's end (a full disk), so any error line fails the join.
run_ffmpeg() {
    local what=$1
    shift
    local status=0
    # In the background, so that a signal reaches the traps while it runs.
    ffmpeg -hide_banner -loglevel error -nostdin -y "$@" 2> "$work/errors.txt" &
    encoder=$!
    wait "$encoder" || status=$?
    encoder=
    if [ "$status" -ne 0 ] || [ -s "$work/errors.txt" ]; then
        cat -- "$work/errors.txt" >&2 || true
        echo "join-films: ffmpeg failed writing $what (exit code $status, its errors above); $out is left as it was" >&2
        exit 1
    fi
}

# key=value lines of what ffprobe reads of a film's first picture stream,
# with its format and its count of pictures.
probe_pictures() {
    ffprobe -v error -select_streams v:0 -count_packets \
        -show_entries format=format_name:stream=codec_name,profile,width,height,pix_fmt,r_frame_rate,nb_read_packets:stream_disposition=attached_pic \
        -of default=noprint_wrappers=1 "file:$1"
}

field() {
    printf '%s\n' "$1" | sed -n "s/^$2=//p" | head -n 1
}

# Every part is a film whose pictures can follow the first part's: the concat
# demuxer copies them under the first part's header, so a picture of another
# size, codec or rate would play as garbage or at the wrong pace.
first=
first_pictures=
counts=()
for part in "$@"; do
    if ! probe=$(probe_pictures "$part" 2>&1); then
        echo "join-films: $part is not a film ffprobe can read: $(printf '%s\n' "$probe" | head -n 1)" >&2
        exit 1
    fi
    container=$(field "$probe" format_name)
    case ",$container," in
        *,mov,* | *,mp4,* | *,matroska,*) ;;
        *)
            echo "join-films: $part is not an MP4 or Matroska film (ffprobe reads it as ${container:-nothing})" >&2
            exit 1
            ;;
    esac
    if [ -z "$(field "$probe" codec_name)" ] || [ "$(field "$probe" nb_read_packets)" = 0 ]; then
        echo "join-films: $part holds no pictures" >&2
        exit 1
    fi
    case "$(field "$probe" r_frame_rate)" in
        [1-9]*/[1-9]*) ;;
        *)
            echo "join-films: $part has no frame rate" >&2
            exit 1
            ;;
    esac
    if [ "$(field "$probe" DISPOSITION:attached_pic)" = 1 ]; then
        echo "join-films: $part holds only cover art, not a film's pictures" >&2
        exit 1
    fi
    pictures="codec $(field "$probe" codec_name) ($(field "$probe" profile)), size $(field "$probe" width)x$(field "$probe" height), pixel format $(field "$probe" pix_fmt), rate $(field "$probe" r_frame_rate)"
    counts+=("$(field "$probe" nb_read_packets)")
    if [ -z "$first" ]; then
        first=$part
        first_pictures=$pictures
        rate=$(field "$probe" r_frame_rate)
    elif [ "$pictures" != "$first_pictures" ]; then
        echo "join-films: $part cannot follow $first: its pictures are $pictures; the first part's $first_pictures" >&2
        exit 1
    fi
done

list="$work/parts.txt"
n=0
frames=0
for part in "$@"; do
    # The pictures alone, copied: a part's sound starts before its first
    # picture (the AAC encoder's delay), which would shift the pictures.
    count=${counts[$n]}
    n=$((n + 1))
    pictures="$work/$n.$format"
    run_ffmpeg "the pictures of $part" -i "file:$part" -map 0:v:0 -c copy -f "$format" "file:$pictures"
    # Each part lasts exactly its pictures: count / rate.
    duration=$(awk -v count="$count" -v rate="$rate" 'BEGIN { split(rate, r, "/"); printf "%.9f", count * r[2] / r[1] }')
    frames=$((frames + count))
    printf "file '%s'\nduration %s\n" "$pictures" "$duration" >> "$list"
done
length=$(awk -v frames="$frames" -v rate="$rate" 'BEGIN { split(rate, r, "/"); printf "%.9f", frames * r[2] / r[1] }')

# The joined film's temporary, made exclusively: a second join to the same
# name writes its own, and the last to finish leaves its whole film.
part_file=$(mktemp -- "$out_path.XXXXXX.part")
# "file:" so that no name is read as a protocol or an option.
inputs=(-f concat -safe 0 -i "file:$list")
maps=(-map 0:v -c:v copy)
if [ -n "$music" ]; then
    inputs+=(-i "file:$music")
    # Padded with silence or cut to the pictures' length exactly.
    maps+=(-map 1:a:0 -c:a aac -af "apad=whole_dur=$length,atrim=end=$length")
fi
run_ffmpeg "$out" "${inputs[@]}" "${maps[@]}" -f "$format" "file:$part_file"

# The film is whole when ffprobe reads it to the end: every picture, the
# sound, and the pictures' length.
if ! probe=$(ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets:format=duration \
    -of default=noprint_wrappers=1 "file:$part_file" 2>&1); then
    echo "join-films: ffprobe cannot read the joined film: $(printf '%s\n' "$probe" | head -n 1); $out is left as it was" >&2
    exit 1
fi
verdict=$(echo "$probe" | awk -F= -v frames="$frames" -v total="$length" -v rate="$rate" -v sound="${music:+1}" '
    $1 == "codec_type" { type = $2 }
    $1 == "nb_read_packets" { packets[type] = $2 }
    $1 == "duration" { duration = $2 }
    END {
        split(rate, r, "/")
        # A frame, and the AAC frames Matroska keeps past the pictures.
        slack = r[2] / r[1] + 0.05
        if (packets["video"] + 0 != frames + 0)
            printf "it holds %d pictures, not %d", packets["video"], frames
        else if (sound && packets["audio"] + 0 == 0)
            printf "it holds no sound"
        else if (duration == "" || duration == "N/A" || duration - total > slack || total - duration > slack)
            printf "it lasts %s s, not %.3f s", duration, total
    }')
if [ -n "$verdict" ]; then
    echo "join-films: the joined film is not whole ($verdict); $out is left as it was" >&2
    exit 1
fi
# mktemp made the file for its owner alone; the film gets the usual mode.
chmod "$(printf '%o' $((0666 & ~$(umask))))" -- "$part_file"
mv -fT -- "$part_file" "$out_path"
part_file=
echo "Joined $# parts into $out"
