#!/usr/bin/env bash
# Installs what is missing, builds the player and runs the demo in the given
# folder (default: examples/demo). With a display it opens a window; without
# one it renders the demo headless into videodump-*.jpeg files in that folder.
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
