#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite twice: a
# normal build and an AddressSanitizer + UndefinedBehaviorSanitizer build;
# then runs each fuzz target for LUMO_FUZZ_SECONDS (default 30) seconds.
# GL tests need a display: everything runs under Xvfb with Mesa's llvmpipe and
# SDL's dummy audio driver. The wall time of each phase and the total are
# printed at the end, also when a phase fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Microseconds since the epoch.
now_us() {
    echo "${EPOCHREALTIME/./}"
}
# "name microseconds" per finished phase, in order.
phases=()
run_start=$(now_us)

print_phases() {
    local status=$?
    local now
    now=$(now_us)
    echo
    echo "== Wall time per phase"
    local entry
    for entry in "${phases[@]}"; do
        seconds "${entry% *}" "${entry##* }"
    done
    seconds "total" $((now - run_start))
    if [ "$status" -ne 0 ]; then
        echo "(stopped by a failure: exit $status)"
    fi
}
trap print_phases EXIT

# seconds NAME MICROSECONDS: one line of the table.
seconds() {
    local us=$2
    printf '%-34s %6d.%01d s\n' "$1" $((us / 1000000)) $((us % 1000000 / 100000))
}

# phase NAME COMMAND...: runs the command and records its wall time; a
# failing command ends the run (the table is still printed).
phase() {
    local name=$1
    shift
    local start status=0
    start=$(now_us)
    "$@" || status=$?
    phases+=("$name $(($(now_us) - start))")
    return "$status"
}

phase "install" bash tools/install-deps.sh
phase "include-order check" bash tools/check-layers.sh

export SDL_AUDIODRIVER=dummy
# Every run lists the suppressions that matched, with their leak counts, so
# what the suppression file hides stays visible.
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=1"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_suite() {
    local dir=$1
    xvfb-run -a -s '-screen 0 1920x1080x24' ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

# Line tables only (-g1): sanitizer reports and backtraces still name files
# and lines, and the builds take a third less time than with full -g.
phase "configure + build (normal)" tools/build.sh build -DLUMO_WERROR=ON -DLUMO_DEBUG_INFO=lines
phase "suite (normal)" run_suite build

phase "configure + build (sanitizers)" tools/build.sh build-asan -DLUMO_WERROR=ON -DLUMO_SANITIZE=ON \
    -DLUMO_DEBUG_INFO=lines -DLUMO_BUILD_BENCH=OFF
phase "suite (sanitizers)" run_suite build-asan

# Each libFuzzer target briefly, so that a regression the seeds reach fails
# the run; tools/fuzz.sh prints where a failing input was saved.
phase "configure + build (fuzz targets)" bash tools/fuzz.sh --build-only
phase "fuzzing" bash tools/fuzz.sh "${LUMO_FUZZ_SECONDS:-30}"
