#!/usr/bin/env bash
# The Windows builds of the libraries the engine links, cross-compiled from
# Debian's source packages: build-libraries.sh PREFIX WORKDIR. Each library
# is installed into PREFIX (include/, lib/) and marked done there, so that a
# run after a failure starts at the library that failed. tools/build-windows.sh
# names the cache folder after a hash of this file, the toolchain file and
# the compiler's version: a change to any of them builds everything anew.
# zlib is Debian's libz-mingw-w64-dev; rapidjson is header-only (Debian's
# headers, linked into the engine's build by CMakeLists.txt).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1
work=$2
toolchain=$here/toolchain.cmake
jobs=${LUMO_JOBS:-$(nproc)}
mkdir -p "$prefix/include" "$prefix/lib" "$work"
export LUMO_WINDOWS_PREFIX=$prefix

log=
# step NAME COMMAND...: runs the command with its output in the library's
# log; on a failure names the step, shows the end of the log and stops.
step() {
    local name=$1
    shift
    echo "build-windows:   $name"
    if ! "$@" >>"$log" 2>&1; then
        echo "build-windows: step failed: $name (log: $log)" >&2
        tail -n 30 "$log" >&2
        exit 1
    fi
}

# fetch SOURCE_PACKAGE: downloads and unpacks Debian's source package into
# the current folder. apt-get stops when a file the .dsc lists is missing
# from the archive (mpg123's upstream signature, .asc, is): then the files
# that are there are checked against the .dsc's SHA-256 sums, only a
# missing .asc is forgiven, and dpkg-source unpacks without the signature.
fetch() {
    local package=$1
    rm -rf "${work:?}/$package" && mkdir -p "$work/$package" && cd "$work/$package" || return 1
    apt-get source --download-only "$package" || true
    local dsc
    dsc=$(ls ./*.dsc) || return 1
    awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF == 3 { print $1 "  " $3 }' "$dsc" |
    while read -r sum file; do
        if [ ! -f "$file" ]; then
            case "$file" in
                *.asc) continue ;;
                *) echo "missing from the archive: $file"; return 1 ;;
            esac
        fi
        echo "$sum  $file" | sha256sum -c --quiet - || return 1
    done || return 1
    dpkg-source --no-check -x "$dsc" src
    basename "$dsc" .dsc >"$work/$package/version"
}

# install_built NAME: installs the library NAME that the build made somewhere
# under build/ into PREFIX/lib.
install_built() {
    local found
    found=$(find build -name "$1" -print -quit)
    [ -n "$found" ] || { echo "not built: $1"; return 1; }
    install -m 644 "$found" "$prefix/lib/$1"
}

cmake_cross() {
    cmake -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DLUMO_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
}

# Only video, audio and events are used: the rest of SDL is left out.
build_sdl2() {
    step "libsdl2: configure" cmake_cross -S src -B build -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
        -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
        -DSDL_RENDER=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF
    step "libsdl2: build" cmake --build build -j "$jobs"
    step "libsdl2: install" cmake --install build
}

build_glew() {
    step "glew: configure" cmake_cross -S src/build/cmake -B build -DBUILD_UTILS=OFF
    step "glew: build" cmake --build build -j "$jobs" --target glew_s
    step "glew: install" install_glew
}
install_glew() {
    install_built libglew32.a &&
        install -m 644 -D -t "$prefix/include/GL" src/include/GL/glew.h src/include/GL/wglew.h
}

# Only the decoding library, with no audio output and no network.
build_mpg123() {
    step "mpg123: configure" sh -c "cd src && ./configure --host=x86_64-w64-mingw32 --prefix='$prefix' \
        --enable-static --disable-shared --with-cpu=x86-64 --with-audio=dummy --with-default-audio=dummy \
        --enable-modules=no --disable-network"
    step "mpg123: build" make -C src -j "$jobs" src/libmpg123/libmpg123.la
    step "mpg123: install" install_mpg123
}
install_mpg123() {
    install -m 644 src/src/libmpg123/.libs/libmpg123.a "$prefix/lib/libmpg123.a" &&
        install -m 644 src/src/libmpg123/mpg123.h src/src/libmpg123/fmt123.h "$prefix/include/"
}

# libspng's own CMake fails with SPNG_SHARED=OFF: both are built, the
# static one is used (with SPNG_STATIC defined).
build_spng() {
    step "libspng: configure" cmake_cross -S src -B build -DSPNG_SHARED=ON -DSPNG_STATIC=ON \
        -DBUILD_EXAMPLES=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
        -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
    step "libspng: build" cmake --build build -j "$jobs" --target spng_static
    step "libspng: install" install_spng
}
install_spng() {
    install_built libspng_static.a &&
        install -m 644 src/spng/spng.h "$prefix/include/spng.h"
}

# TurboJPEG only, with its SIMD code (nasm).
build_jpeg_turbo() {
    step "libjpeg-turbo: configure" cmake_cross -S src -B build -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DREQUIRE_SIMD=ON -DWITH_TURBOJPEG=ON
    step "libjpeg-turbo: build" cmake --build build -j "$jobs" --target turbojpeg-static
    step "libjpeg-turbo: install" install_jpeg_turbo
}
install_jpeg_turbo() {
    install_built libturbojpeg.a &&
        install -m 644 src/turbojpeg.h "$prefix/include/turbojpeg.h"
}

build_googletest() {
    step "googletest: configure" cmake_cross -S src -B build -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
        -DBUILD_SHARED_LIBS=OFF
    step "googletest: build" cmake --build build -j "$jobs"
    step "googletest: install" cmake --install build
}

# library SOURCE_PACKAGE FUNCTION
library() {
    local package=$1 build=$2
    if [ -f "$prefix/.done-$package" ]; then
        echo "build-windows: $package: in the cache"
        return 0
    fi
    echo "build-windows: $package"
    local start=$SECONDS
    log=$work/$package.log
    : >"$log"
    step "$package: download and unpack the source package" fetch "$package"
    cd "$work/$package"
    "$build"
    cat "$work/$package/version" >"$prefix/.done-$package"
    rm -rf "${work:?}/$package"
    echo "build-windows: $package: $((SECONDS - start)) s"
}

library libsdl2 build_sdl2
library glew build_glew
library mpg123 build_mpg123
library libspng build_spng
library libjpeg-turbo build_jpeg_turbo
library googletest build_googletest
