#!/usr/bin/env bash
# Installs every Debian package the build, the tests (clang for the fuzz
# targets, python3 for the authoring module, ffmpeg for lumo-render's films)
# and headless runs need, or,
# given package names, just those (tools/encode-video.sh asks for ffmpeg).
# Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  libsdl2-dev libglew-dev rapidjson-dev libturbojpeg0-dev libspng-dev libmpg123-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri libglx-mesa0 libegl-mesa0
  clang libclang-rt-14-dev
  python3
  ffmpeg
)
if [ $# -gt 0 ]; then
  packages=("$@")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
