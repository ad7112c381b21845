#!/usr/bin/env bash
# Installs what is missing, builds the programs and plays a production folder
# (default: examples/demo). With a display it plays in a window with music;
# without one it renders the film with lumo-render, offscreen and with no X
# server, straight into out/<folder name>/demo.mp4 (1920 x 1080, 60 fps, the
# music as AAC). The terminal shows the progress line and any Warning or
# Error; every log line goes to out/<folder name>/render.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$(cd "${1:-$root/examples/demo}" && pwd)

bash "$root/tools/install-deps.sh"
"$root/tools/build.sh" build -DLUMO_BUILD_TESTS=OFF -DLUMO_BUILD_BENCH=OFF

player="$root/build/lumo-player"
if [ -n "${DISPLAY:-}" ]; then
    cd "$folder"
    exec "$player" --window
fi

out="$root/out/$(basename "$folder")"
rm -rf "$out"
mkdir -p "$out"
status=0
"$root/build/lumo-render" "$folder" --out "$out/demo.mp4" --log "$out/render.log" || status=$?
if [ "$status" -ne 0 ]; then
    echo "lumo-render stopped with exit code $status; the whole log is $out/render.log" >&2
    exit "$status"
fi
echo "The film is $out/demo.mp4 (the log: $out/render.log)"
