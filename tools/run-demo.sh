#!/usr/bin/env bash
# Installs what is missing, builds the programs and plays a production folder
# (default: examples/demo). With a display it plays in a window with music;
# without one it renders the film with lumo-render, offscreen and with no X
# server, straight into out/<folder name>/demo.mp4 (1920 x 1080, 60 fps, the
# music as AAC). The terminal shows the progress line and any Warning or
# Error; every log line goes to out/<folder name>/render.log.
# Nothing is deleted: lumo-render replaces the film only once the new one is
# whole and makes the log anew; a second run for the same folder while one
# renders is refused, so that neither loses the other's film or log.
# Exit codes: lumo-render's; 1 also for a folder that does not exist or is /,
# or a render of the same folder already running.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
given=${1:-$root/examples/demo}
# A relative name gets ./ in front, so that cd never reads it as an option
# ("-P", "-L", "--") or as the previous folder ("-"), nor looks it up in CDPATH.
case "$given" in
    /*) ;;
    *) given=./$given ;;
esac
if [ ! -d "$given" ]; then
    echo "run-demo: no folder ${1:-}" >&2
    exit 1
fi
folder=$(cd -- "$given" && pwd)
if [ "$folder" = / ]; then
    echo "run-demo: / is not a production folder (its film would have no name under out/)" >&2
    exit 1
fi
out="$root/out/$(basename -- "$folder")"

if [ -z "${DISPLAY:-}" ]; then
    # The lock lives as long as this run and the lumo-render it starts.
    mkdir -p -- "$out"
    exec 9< "$out"
    if ! flock -n 9; then
        echo "run-demo: another run is rendering $folder into $out; wait for it to end" >&2
        exit 1
    fi
fi

bash "$root/tools/install-deps.sh"
"$root/tools/build.sh" build -DLUMO_BUILD_TESTS=OFF -DLUMO_BUILD_BENCH=OFF

player="$root/build/lumo-player"
if [ -n "${DISPLAY:-}" ]; then
    cd "$folder"
    exec "$player" --window
fi

status=0
"$root/build/lumo-render" "$folder" --out "$out/demo.mp4" --log "$out/render.log" || status=$?
if [ "$status" -ne 0 ]; then
    echo "lumo-render stopped with exit code $status; the whole log is $out/render.log" >&2
    exit "$status"
fi
echo "The film is $out/demo.mp4 (the log: $out/render.log)"
