#!/usr/bin/env bash
# Builds the Windows programs on Debian 12: tools/build-windows.sh [--libraries]
#  1. installs what is missing (the MinGW-w64 toolchain, Wine, nasm, the
#     tools to unpack source packages) and a deb-src entry when apt has none;
#  2. cross-builds SDL2, GLEW, libmpg123, libspng, TurboJPEG and GoogleTest
#     from Debian's source packages into a cache outside the checkout,
#     ${LUMO_WINDOWS_CACHE:-/var/cache/lumo-windows}/<recipe key>/, skipped
#     when they are there (--libraries stops after this);
#  3. cross-builds the engine, the four programs and the tests in
#     build-windows/ with tools/windows/toolchain.cmake;
#  4. makes dist/lumo-windows/ (the programs, engine/, examples/hello/, a
#     README) and dist/lumo-windows.zip.
# A failing step is named and stops the script. Run as root or with sudo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
libraries_only=0
case "${1:-}" in
    --libraries) libraries_only=1 ;;
    "") ;;
    *) echo "usage: tools/build-windows.sh [--libraries]" >&2; exit 2 ;;
esac
jobs=${LUMO_JOBS:-$(nproc)}
export LUMO_JOBS=$jobs

fail() {
    echo "build-windows: step failed: $1" >&2
    exit 1
}
started=$SECONDS
phase_start=$SECONDS
phase_end() {
    echo "build-windows: $1: $((SECONDS - phase_start)) s"
    phase_start=$SECONDS
}

# 1. Packages. python3 writes the example's documents and music; lame makes
# its MP3 (as on Linux); zip packs the folder.
echo "build-windows: packages"
bash tools/install-deps.sh g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine libz-mingw-w64-dev nasm \
    cmake make dpkg-dev rapidjson-dev python3 zip ||
    fail "installing the packages (tools/install-deps.sh)"

# The libraries come from source packages: apt needs a deb-src entry.
has_deb_src() {
    grep -rqsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! has_deb_src; then
    echo "build-windows: adding a deb-src entry (/etc/apt/sources.list.d/lumo-deb-src.sources)"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm bookworm-updates" \
        "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
        "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/lumo-deb-src.sources >/dev/null ||
        fail "adding the deb-src entry"
    "${sudo_cmd[@]}" apt-get update >/dev/null || fail "apt-get update after adding the deb-src entry"
fi
phase_end "packages"

# 2. Libraries. The key changes with the recipe, the toolchain file and the
# compiler: an old cache is left as it is, a new one is built.
key=$( (cat tools/windows/build-libraries.sh tools/windows/toolchain.cmake
        x86_64-w64-mingw32-g++-posix --version | head -n 1
        dpkg-query -W libz-mingw-w64-dev) | sha256sum | cut -c 1-16)
cache=${LUMO_WINDOWS_CACHE:-/var/cache/lumo-windows}
prefix=$cache/$key
if [ -f "$prefix/.complete" ]; then
    echo "build-windows: libraries: in the cache ($prefix)"
else
    echo "build-windows: libraries into $prefix"
    mkdir -p "$prefix" || fail "making the cache folder $prefix"
    bash tools/windows/build-libraries.sh "$prefix" "$cache/work-$key" || exit 1
    rm -rf "${cache:?}/work-$key"
    touch "$prefix/.complete"
fi
phase_end "libraries"
if [ "$libraries_only" -eq 1 ]; then
    exit 0
fi

# 3. The engine, the programs and the tests.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
echo "build-windows: engine, programs and tests (build-windows/)"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=tools/windows/toolchain.cmake \
    -DLUMO_WINDOWS_PREFIX="$prefix" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMO_WERROR=ON -DLUMO_DEBUG_INFO=lines -DLUMO_BUILD_BENCH=OFF >build-windows.configure.log 2>&1 || {
    tail -n 30 build-windows.configure.log >&2
    fail "configuring the engine (log: build-windows.configure.log)"
}
rm -f build-windows.configure.log
cmake --build build-windows -j "$jobs" || fail "building the engine, the programs and the tests"
phase_end "engine"

# 4. The folder a Windows user unpacks: the programs without their debug
# information, the engine's stubs, the example ready to play (with a copy of
# the stubs, since the player reads them from its working folder), the
# authoring module its generators use, and the README in Windows line ends.
make_dist() {
    local out=dist/lumo-windows
    rm -rf dist/lumo-windows dist/lumo-windows.zip && mkdir -p "$out/examples/hello" "$out/authoring" &&
    for program in lumo-player lumo-render lumo-check lumo-profile; do
        x86_64-w64-mingw32-strip -o "$out/$program.exe" "build-windows/$program.exe" || return 1
    done &&
    cp -r engine "$out/engine" &&
    cp examples/hello/README.md examples/hello/demo.lumo examples/hello/loading.lumo examples/hello/demo.mp3 \
        examples/hello/make-documents.py examples/hello/make-music.py "$out/examples/hello/" &&
    cp -r engine "$out/examples/hello/engine" &&
    cp authoring/lumo.py authoring/classes.json "$out/authoring/" &&
    sed 's/$/\r/' tools/windows/README-windows.txt >"$out/README.txt" &&
    (cd dist && zip -qr lumo-windows.zip lumo-windows)
}
echo "build-windows: dist/lumo-windows/ and dist/lumo-windows.zip"
make_dist || fail "making dist/lumo-windows/ and its zip"
phase_end "dist"
echo "build-windows: done in $((SECONDS - started)) s: dist/lumo-windows.zip ($(du -k dist/lumo-windows.zip | cut -f1) kB)"
