#!/usr/bin/env bash
# Installs what is missing, builds the player and runs it in the given folder
# (default: examples/demo): with a display in a window, without one under Xvfb
# in video mode. Movies are not built yet, so today the player loads
# loading.lumo and demo.lumo, logs the tempo and that the movie cannot play yet,
# and stops: it draws no frames and writes no videodump-*.jpeg files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$root/examples/demo}

bash "$root/tools/install-deps.sh"
"$root/tools/build.sh" build -DLUMO_BUILD_TESTS=OFF -DLUMO_BUILD_BENCH=OFF

player="$root/build/lumo-player"
cd "$folder"
if [ -n "${DISPLAY:-}" ]; then
    exec "$player" --window
else
    export SDL_AUDIODRIVER=dummy
    exec xvfb-run -a -s '-screen 0 1920x1080x24' "$player" --video
fi
