#!/usr/bin/env bash
# Measures where the time of a video capture goes, with lumo-profile, and
# plots it:
#   1. bench/cleared (frames that cost almost nothing to draw): whole-frame
#      loops, so the capture's own cost shows, pipelined against
#      single-threaded;
#   2. the example production (a copy of examples/demo with its links
#      resolved): the phase table of its first FRAMES frames and the
#      whole-frame loops over them, files written;
#   3. every EVERY-th frame of the example's whole timeline into a CSV file,
#      plotted into docs/frame-profile.png by tools/plot-profile.gp.
# Usage: tools/profile-demo.sh [FRAMES] [EVERY]      (defaults 600 and 10)
# The outputs go to out/profile/. Installs what is missing, gnuplot too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${1:-600}
every=${2:-10}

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
(cd "$out/cleared" && run "$profile" 600 --write --loops) | tee "$out/cleared.txt"

echo "== examples/demo, frames 0 to $((frames - 1))"
mkdir -p "$out/demo"
cp -RL "$root/examples/demo/." "$out/demo/"
(cd "$out/demo" && run "$profile" "$frames" --write --loops) | tee "$out/demo.txt"

echo "== examples/demo, every ${every}th frame of the timeline"
(cd "$out/demo" && run "$profile" 100000000 --every "$every" --csv "$out/demo.csv") | tee "$out/timeline.txt"
gnuplot -e "csv='$out/demo.csv'; png='$root/docs/frame-profile.png'" "$root/tools/plot-profile.gp"
echo "profile-demo: $root/docs/frame-profile.png"
