#!/usr/bin/env bash
# Installs every Debian package the build, the tests (clang for the fuzz
# targets, python3 for the authoring module, ffmpeg for lumo-render's films)
# and headless runs need, or,
# given package names, just those (tools/encode-video.sh asks for ffmpeg).
# Safe to run again: packages already present are skipped. While another
# install holds the package manager's lock it waits, up to LUMO_APT_LOCK_WAIT
# seconds (default 900), instead of failing.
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
# Another install (unattended upgrades, a second run of this script) holds
# the package manager's locks for a while: wait for it rather than fail.
# apt waits on the dpkg lock itself; a locked package list makes apt-get
# update fail at once, so that is tried again until the wait runs out.
lock_wait=${LUMO_APT_LOCK_WAIT:-900}
apt_get() {
  local waited=0 status output
  output=$(mktemp)
  while :; do
    status=0
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>&1 |
      tee "$output" || status=${PIPESTATUS[0]}
    if [ "$status" -eq 0 ]; then
      rm -f "$output"
      return 0
    fi
    if ! grep -q -e 'Could not get lock' -e 'Unable to lock' -e 'Unable to acquire' "$output" ||
       [ "$waited" -ge "$lock_wait" ]; then
      rm -f "$output"
      return "$status"
    fi
    echo "install-deps: another package install holds the lock; waiting ($waited s of $lock_wait s)" >&2
    sleep 10
    waited=$((waited + 10))
  done
}

echo "Installing: ${missing[*]}"
apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
