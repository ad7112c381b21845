#!/usr/bin/env bash
# Measures where the time of a video capture goes, with lumo-profile, and
# plots it:
#   1. bench/cleared, frames that cost almost nothing to draw: the capture's
#      own cost, pipelined against single-threaded, over its 601 frames;
#   2. the example production (a copy of examples/demo with its links
#      resolved), every EVERY-th frame of its whole timeline: the phase
#      table, the floor and the whole-frame loops, files written, and a CSV
#      file of the phases plotted into docs/frame-profile.png by
#      tools/plot-profile.gp.
# Usage: tools/profile-demo.sh [EVERY]      (default 10: 313 of 3121 frames)
# It takes about 20 minutes on two idle cores. The outputs go to out/profile/.
# Installs what is missing, gnuplot too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
every=${1:-10}

bash "$root/tools/install-deps.sh"
bash "$root/tools/install-deps.sh" gnuplot-nox
"$root/tools/build.sh" build -DLUMO_BUILD_TESTS=OFF -DLUMO_BUILD_BENCH=OFF
profile="$root/build/lumo-profile"

out="$root/out/profile"
rm -rf "$out"
mkdir -p "$out"
export SDL_AUDIODRIVER=dummy
run() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s '-screen 0 1920x1080x24' "$@"
    fi
}

# The frames are written next to copies of the productions, never into the sources.
echo "== bench/cleared"
cp -RL "$root/bench/cleared" "$out/cleared"
(cd "$out/cleared" && run "$profile" 1000 --write --loops) | tee "$out/cleared.txt"

echo "== examples/demo, every ${every}th frame"
mkdir -p "$out/demo"
cp -RL "$root/examples/demo/." "$out/demo/"
rm -f "$out/demo"/*.py
(cd "$out/demo" && run "$profile" 100000000 --every "$every" --write --loops --csv "$out/demo.csv") |
    tee "$out/demo.txt"
gnuplot -e "csv='$out/demo.csv'; png='$root/docs/frame-profile.png'" "$root/tools/plot-profile.gp"
echo "profile-demo: $root/docs/frame-profile.png"
