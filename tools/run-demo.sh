#!/usr/bin/env bash
# Installs what is missing, builds the player and plays a production folder
# (default: examples/demo). With a display it plays in a window with music;
# without one it renders the demo headless under Xvfb in video mode into
# out/<folder name>/ (a copy of the production plus videodump-*.jpeg, one
# file per frame at 60 fps) and turns the frames and the music into
# out/<folder name>/demo.mp4 with tools/encode-video.sh.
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

# The frames go next to a copy of the production, never into the sources.
out="$root/out/$(basename "$folder")"
rm -rf "$out"
mkdir -p "$out"
cp -RL "$folder/." "$out/"
# The example's generators are not part of what the player reads.
rm -f "$out"/*.py
cd "$out"
export SDL_AUDIODRIVER=dummy
xvfb-run -a -s '-screen 0 1920x1080x24' "$player" --video
bash "$root/tools/encode-video.sh" "$out"
echo "The film is $out/demo.mp4"
